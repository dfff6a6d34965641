// What the parts of the screen model share: the one model, its cell
// geometry and the steps that write characters into cells. Only the
// screen_*.cpp files include this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"

namespace xCrt::detail {

namespace console = platform::console;

constexpr int kColumns = 80;
constexpr int kMaxRows = 200;
using console::kWideTail;
// Logical to physical colour numbers: the identity, but every colour passes it.
constexpr std::array<std::uint8_t, 16> kColourTable{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr std::uint8_t kShadowColour = kColourTable[8];

struct Model {
  int rows = 0;
  // The rows form a ring: screen row 1 is stored at row `base`, so a scroll of
  // the whole screen moves no cells. Cells() puts them back in order.
  std::vector<Cell> cells;
  int base = 0;
  // A row of printable ASCII in cells of their own can stand compact, two
  // bytes a cell, until something needs its cells: line output scrolls a
  // blank row in for every line and fills it from the left, which would
  // otherwise clear and write 80 full cells each time. By stored row.
  struct CompactRow {
    bool on = true;
    std::uint8_t used = 0;        // cells from column 1 held in text and attrs
    std::uint8_t blankAttr = 7;   // of the blanks after them
    std::array<char, kColumns> text{};
    std::array<std::uint8_t, kColumns> attrs{};
  };
  std::vector<CompactRow> compact;
  Rect window;
  int x = 1;  // cursor, relative to the window
  int y = 1;
  std::uint8_t attr = 7;
  char32_t fillChar = U' ';
  std::uint8_t fillFg = 7;
  std::uint8_t fillBg = 0;
  std::u32string topText;
  std::uint8_t topFg = 7, topBg = 0;
  std::u32string bottomText;
  std::uint8_t bottomFg = 7, bottomBg = 0;
  bool fullScreen = false;
  bool cursorVisible = true;
  int generation = 0;   // counts the changes of size
};

extern Model M;

void EnsureModel();
std::uint8_t TableEntry(int n);
inline int Width() { return M.window.right - M.window.left + 1; }
inline int Height() { return M.window.bottom - M.window.top + 1; }
// The stored row of screen row `row` (1-based).
inline std::size_t StoredRow(int row) {
  int stored = row - 1 + M.base;
  if (stored >= M.rows) stored -= M.rows;
  return static_cast<std::size_t>(stored);
}
// The cell at (col, row), its row taken out of the compact form first.
Cell* CellAt(int col, int row);
// Screen row 1 back at the front of the cells, every row in cells.
void Unwind();
// The row is compact: nothing in it joins, splits or is wide.
inline bool IsCompact(int row) { return row >= 1 && row <= M.rows && M.compact[StoredRow(row)].on; }
// Line-mode output is mirrored; a full-screen view is shown by Present instead.
bool Mirrored();
// A change to part of a row may split a double-width character at its edge:
// a half without its other half becomes a blank.
void MendRow(int row);
void AddMark(Cell& base, char32_t mark);
// The cell holds a cluster that goes on: the next character joins it.
bool EndsWithJoiner(const Cell& cell);
// Writes one character at (col, row) by its width and returns the cells it
// took: two for a double-width character (a blank when the row ends at
// `lastCol` before its right half), none for a combining character, which
// joins `prev`, the cell of the character written before it.
// console::CellWidth without the call for the characters below U+0300.
inline int CellsOf(char32_t ch) { return ch < 0x300 ? 1 : console::CellWidth(ch); }
int WriteChar(int col, int row, int lastCol, char32_t ch, std::uint8_t attr, Cell*& prev);
// WriteChar for each byte of a run of printable ASCII from (col, row) that
// stays inside the row.
void WriteAscii(int col, int row, std::string_view run, std::uint8_t attr);
// The whole row blank in the current attribute.
inline void BlankCompact(int row) {
  Model::CompactRow& compact = M.compact[StoredRow(row)];
  compact.on = true;
  compact.used = 0;
  compact.blankAttr = M.attr;
}
// The compact row `row` with the blanks up to column col written out, for
// cells to be written from col on; the writer then moves `used` on.
inline Model::CompactRow& CompactFrom(int col, int row) {
  Model::CompactRow& compact = M.compact[StoredRow(row)];
  for (int c = compact.used; c < col - 1; ++c) {
    compact.text[static_cast<std::size_t>(c)] = ' ';
    compact.attrs[static_cast<std::size_t>(c)] = compact.blankAttr;
  }
  return compact;
}
void BlankRow(int row, int fromCol, int toCol);
void CopyRow(int fromRow, int toRow);
// Direct output: consecutive cells from (x, y) of the window, running on into
// the next row as the PC's video memory does; nothing outside the screen.
// A double-width character takes two cells, a combining one none.
void PutCells(int x, int y, const std::u32string& chars, const std::vector<std::uint8_t>& attrs);
void PutUniform(int x, int y, const std::u32string& chars, std::uint8_t attr);


// The text of a marked writer with the marks taken out: each character with
// the colour numbers it is shown in, and the colours in force after the last.
// Under doubledMarkPrints a mark that follows the same mark is shown.
struct ColourNumbers {
  int fg = 0, bg = 0;
};
struct MarkedText {
  std::u32string chars;
  std::vector<ColourNumbers> colours;
  ColourNumbers end;
};
// The same, one character at a time: Take says whether c is shown and in
// which colours; `current` is what is in force after the last one taken.
class MarkReader {
 public:
  MarkReader(int fg, int bg, int hiFg, bool doubledMarkPrints)
      : current{fg, bg}, normal_{fg, bg}, hiFg_(hiFg), doubled_(doubledMarkPrints) {}
  bool Take(char32_t c, ColourNumbers& shown) {
    const bool mark = c == U'&' || c == U'$' || c == U'%' || c == U'#';
    const bool repeat = started_ && last_ == c;
    started_ = true;
    last_ = c;
    // A doubled mark prints itself; its first half has switched already.
    if (mark && !(doubled_ && repeat)) {
      switch (c) {
        case U'&': current = {normal_.bg, normal_.fg}; break;
        case U'$': current = {hiFg_, normal_.bg}; break;
        case U'%': current = normal_; break;
        default:
          current = {hiFg_, normal_.bg};
          oneShot_ = true;
          break;
      }
      return false;
    }
    shown = current;
    if (oneShot_) {
      current = normal_;
      oneShot_ = false;
    }
    return true;
  }
  // Printable ASCII that is no mark: Take would show it in the colours in
  // force, and while StretchGoesOn those are the colours of the last one.
  static bool IsPlain(unsigned char c) { return kPlainByte[c]; }
  bool StretchGoesOn(ColourNumbers shown) const {
    return !oneShot_ && current.fg == shown.fg && current.bg == shown.bg;
  }
  // Plain bytes up to c were taken without Take.
  void Passed(char32_t c) {
    started_ = true;
    last_ = c;
  }
  // The end of the stretch of plain bytes from text[i] that Take would show
  // in `shown`, the colours of the byte before.
  std::size_t PlainEnd(std::string_view text, std::size_t i, ColourNumbers shown) {
    if (!StretchGoesOn(shown)) return i;
    std::size_t end = i;
    while (end < text.size() && IsPlain(static_cast<unsigned char>(text[end]))) ++end;
    if (end > i) Passed(static_cast<char32_t>(text[end - 1]));
    return end;
  }
  ColourNumbers current;

 private:
  // Printable ASCII that is no mark.
  static constexpr std::array<bool, 256> kPlainByte = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[c] = c != '&' && c != '$' && c != '%' && c != '#';
    return plain;
  }();
  ColourNumbers normal_;
  int hiFg_;
  bool doubled_;
  bool oneShot_ = false;
  bool started_ = false;
  char32_t last_ = 0;
};
MarkedText InterpretMarks(std::u32string_view text, int fg, int bg, int hiFg, bool doubledMarkPrints);

}  // namespace xCrt::detail
