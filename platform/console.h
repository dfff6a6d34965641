// The screen and keyboard of the host. The sink is decided once at start:
// a terminal (colours and cursor control through terminfo, full-screen drawing
// in the alternate screen) or plain text when standard output is not a
// terminal. Everything above draws into the cell model of screen/ and reaches the
// host only through these calls. Tests capture the output in a string.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::console {

enum class Sink { Terminal, Plain };

void Init();                 // decides the sink from standard output
// From now on the screen is standard error (and the sink is decided from it):
// standard output carries a command's data.
void ScreenToStandardError();
Sink Kind();
bool UsesColour();           // a terminal with colours, NO_COLOR unset
int Rows();                  // terminal height (at start, then after each resize); 25 in plain output

// Route all output into `out` instead of standard output (tests). The kind
// decides which rules apply (Plain: text only; Terminal: escape sequences,
// taken from the terminfo entry of TERM). A null `out` ends the capture and
// decides the sink from standard output again.
void CaptureForTests(Sink kind, std::string* out, int rows = 25);
// Scripted keys for tests: each byte is one key byte; end of script = Escape.
void ScriptKeysForTests(const std::string& keys);
// With scripted keys: the terminal changes to rows x columns just before the
// key at script position `beforeKey` is read.
void ScriptResizeForTests(std::size_t beforeKey, int rows, int columns);

// Teletype (line-mode) output. Characters are Unicode code points already
// decoded from code page 437 or UTF-8; attr is the PC attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
void TtyPut(char32_t ch, std::uint8_t attr);
// TtyPut for each character of a run of printable ASCII that fits the line.
void TtyPutAscii(std::string_view run, std::uint8_t attr);
void TtyCarriageReturn();        // terminal only; plain output ignores a lone CR
void TtyLineFeed();              // CR LF and LF both end the line in plain output
void TtyBell();                  // terminal only
void TtyBackspace();             // terminal only
void TtyClearToEndOfLine();      // terminal only
void TtyCursorUp(int n);         // terminal only
void TtyCursorDown(int n);       // never scrolls; terminal only
void TtyCursorToColumn(int col); // 1-based; terminal only
void TtyWrap();                  // the console wrapped at its right edge; terminal only
// Erases the current line and starts over at its beginning. Plain output
// cannot erase, so it ends the line instead, when something stands on it.
void TtyRestartLine();
// A terminal gets its bytes now. Plain output keeps collecting: it is written
// in large blocks, and only at the flush points through Flush.
void TtyFlush();
// Writes out whatever the sink holds. Called before anything goes to standard
// error, before a child program runs, before a wait for a key or a delay, and
// at the end, so that plain output and standard error keep their order; a
// fatal signal writes it too.
void Flush();

// Cursor shapes the terminal can show. Underline is the PC's normal cursor and
// is shown as the terminal's own normal cursor.
enum class CursorStyle { Hidden, Underline, Block };
void SetCursorStyle(CursorStyle style);   // terminal only

// Full-screen drawing (terminal only: the alternate screen, restored on End).
// A cell shows one character of width 1. A double-width character takes its
// cell and the next, whose ch is kWideTail; combining characters ride on the
// cell of the character before them.
inline constexpr char32_t kWideTail = 0x110000;   // beyond Unicode: never a character
// A character after this joiner belongs to the cluster of the one before it.
inline constexpr char32_t kZeroWidthJoiner = 0x200D;
struct Cell {
  char32_t ch = U' ';
  std::uint8_t attr = 7;
  // Combining characters, and the joiners and characters of a grapheme
  // cluster after its first character; 0 where unused.
  std::array<char32_t, 6> marks{};
  bool operator==(const Cell&) const = default;
};
// The cells a character takes: 2 for double width, 0 for a combining or
// zero-width character, 1 otherwise (controls too: they show a stand-in).
// From the C library's wcwidth under a UTF-8 locale.
int CellWidth(char32_t ch);
void BeginFullScreen();
void EndFullScreen();            // also called on every exit path
bool InFullScreen();
// Draws the cells that changed since the last call; cells.size() == rows * 80.
// What lies beyond the terminal's width or height is cut off.
void Present(const std::vector<Cell>& cells, int rows, int cursorCol, int cursorRow, bool cursorVisible);
// The next Present draws every cell anew on a cleared screen (Ctrl+L).
void RedrawAll();
// True once after the terminal changed size, with its new size; the next
// Present then draws everything anew.
bool TakeResize(int& rows, int& columns);

// Keyboard: key bytes as DOS delivers them (0 then a scan code for extended
// keys). When standard input is not a terminal every byte read is a key and
// the end of input counts as Escape.
bool KeyWaiting();               // false once the input has ended
// Blocks until a key byte can be read (true) or the terminal changed size
// (false; see TakeResize).
bool WaitForKey();
std::uint8_t ReadKeyByte();      // blocks; Escape (27) once the input has ended
bool KeyInputEnded();            // the script or the non-terminal input is used up

// One key decoded from the bytes a terminal sends: `length` bytes are used and
// `keys` holds the DOS key bytes (one byte, or 0 and a scan code; empty for a
// sequence that stands for no key). Length 0: the input is the unfinished
// start of a sequence and `more` said that further bytes may still arrive.
struct DecodedKey {
  std::size_t length = 0;
  std::string keys;
};
// Keys a PC keyboard lacks, as further scan codes: Shift+Home (the PC sends
// Home), and a typed character that code page 437 has no letter for, whose
// UTF-8 bytes follow the scan code.
inline constexpr std::uint8_t kScanShiftHome = 0xB0;
inline constexpr std::uint8_t kScanCharacter = 0xFE;
DecodedKey DecodeTerminalKey(std::string_view input, bool more);

// Audible signals.
void Bell();

// Restores the terminal (leaves full screen, resets colours, raw mode off).
void Shutdown();

}  // namespace platform::console
