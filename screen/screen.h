// The screen model: 80 x ScreenRows cells, the colour numbers, the console
// window (a teletype confined to a rectangle), the marked writers, direct cell
// output, desktop pattern, status lines and drop shadows. The model is the one
// truth; platform::console turns it into terminal or plain output.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"

namespace xCrt {

using Cell = platform::console::Cell;

enum Colour : int {
  Black = 0, Blue, Green, Cyan, Red, Magenta, Brown, LightGrey,
  DarkGrey, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White,
};

// Start-up: reads the screen height, resets the model.
void InitScreen();
int ScreenRows();

// Colour translation and the console attribute.
std::pair<std::uint8_t, std::uint8_t> TranslateColours(int fg, int bg);
void SetColours(int fg, int bg);
std::uint8_t CurrentAttribute();
void SetAttribute(std::uint8_t attr);

// Console output at the cursor: text bytes in code page 437 or UTF-8;
// CR, LF, BEL and BS act as on a teletype.
void WriteText(std::string_view text);
void WriteLineEnd();                 // CR LF
// Text with every byte as its glyph, control bytes too, then CR LF.
void WriteGlyphLine(std::string_view text);
void WriteMarked(int fg, int bg, int hiFg, std::string_view text);
void WriteMarkedLine(int fg, int bg, int hiFg, std::string_view text);
void WriteTextAt(int x, int y, std::string_view text);
// Erases the cursor's line of the console window and puts the cursor at its
// start. Plain output cannot erase: it ends the line if text stands on it.
void RestartLine();
// WriteTextAt for drawings that rewrite a line (a progress bar): the model
// takes them always, plain output leaves them out.
void DrawTextAt(int x, int y, std::string_view text);

// The console window: 1-based screen coordinates of its corners. Cursor
// coordinates are relative to its top-left cell.
struct Rect {
  int left = 1, top = 1, right = 80, bottom = 25;
};
void SetConsoleWindow(int left, int top, int right, int bottom);
Rect ConsoleWindow();
void GotoXY(int x, int y);
// GotoXY in the model only, for a restored screen whose cursor the terminal
// already shows where it was.
void PlaceCursor(int x, int y);
int WhereX();
int WhereY();
void ClearConsole();            // blanks in the current attribute, cursor to (1, 1)
void ClearToEndOfLine();
void InsertLine();              // at the cursor row, the rows below move down
void DeleteLine();              // at the cursor row, the rows below move up

// Direct output: cells relative to the console window's top-left cell, no
// cursor movement, no wrap, no scroll.
void PutText(int x, int y, int fg, int bg, std::string_view text);
void PutMarked(int x, int y, int fg, int bg, int hiFg, std::string_view text);
std::uint8_t DirectAttribute(int fg, int bg);

// Desktop pattern and status lines.
void SetDesktopPattern(int fg, int bg, unsigned char ch);
void FillDesktop();
void SetTopLine(std::string_view text, int fg, int bg);
void SetBottomLine(std::string_view text, int fg, int bg);
void DrawTopLine();
void DrawBottomLine();

// Drop shadows. A save holds the strip's column and row, then the saved
// attribute bytes; empty when nothing was darkened.
struct ShadowSave {
  std::string bytes;
};
void DrawShadow(int x1, int y1, int x2, int y2, ShadowSave& bottomSave, ShadowSave& rightSave);
void RemoveShadow(const ShadowSave& bottomSave, const ShadowSave& rightSave);

// The cells, absolute 1-based (col 1..80, row 1..ScreenRows).
Cell GetCell(int col, int row);
void SetCell(int col, int row, Cell cell);
// All cells row by row; the order holds until the next console output.
const std::vector<Cell>& Cells();
void SetCells(const std::vector<Cell>& cells);
// A text dump of the model in UTF-8, one line per row without its trailing
// blanks; with attributes each row is followed by a line of two hex digits
// per cell (all 80).
std::string DumpScreen(bool withAttributes = false);

// Full-screen mode: the model is presented on the terminal's alternate screen.
// In plain output there is no full screen and these calls do nothing.
bool FullScreenAvailable();
bool InFullScreen();
void BeginFullScreen();
void EndFullScreen();
void Present();                 // shows the cells that changed (terminal only)
void SetCursorVisible(bool visible);   // for Present; line mode follows the cursor shape

// A change of the terminal's size. The model keeps its 80 columns (a
// narrower terminal shows them cut) and takes the new height, at least
// kMinScreenRows: rows that stay keep their cells, new rows are blank, the
// console window is cut to the screen. SizeGeneration counts the changes.
inline constexpr int kMinScreenRows = 8;
void ResizeScreen(int rows);
int SizeGeneration();
// Takes a size change the terminal reported: the model resizes and, in full
// screen, every repaint runs. False when the size did not change.
bool FollowTerminalSize();

// A full-screen view registers how it draws itself again for as long as the
// scope lives; after a change of size all registered repaints run, oldest
// (the background) first.
class RepaintScope {
 public:
  explicit RepaintScope(std::function<void()> repaint);
  ~RepaintScope();
  RepaintScope(const RepaintScope&) = delete;
  RepaintScope& operator=(const RepaintScope&) = delete;

 private:
  std::size_t id_;
};
void RepaintAll();

// Screen widths: each display character (a valid UTF-8 sequence, or a byte
// as its code page 437 glyph) takes the cells of its width: two for a
// double-width character, none for a combining one.
int TextCells(std::string_view text);
// The longest start of text that takes at most `cells` cells; a double-width
// character that would cross the limit stays out. (A combining character with
// no character before it takes no cell and is not shown.)
std::string CutToCells(std::string_view text, int cells);
// The characters of text that lie in its cells from..from + cells - 1
// (counted from 0); a double-width character across either edge becomes
// blanks, so every shown character keeps its column. A character after a
// zero-width joiner belongs to the cluster before it and takes no cell.
std::string SliceCells(std::string_view text, int from, int cells);

}  // namespace xCrt
