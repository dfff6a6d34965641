// The screen model: cells, colours, the console window as a teletype, the
// marked writers and direct output. Line-mode output is mirrored character by
// character to the console sink; full-screen views reach it through Present.
#include "screen/screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <tuple>
#include <utility>

#include "support/cp437.h"
#include "support/xerror.h"

namespace xCrt {

namespace console = platform::console;

namespace {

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

Model M;

// What redraws a full-screen view after a change of size, oldest first.
struct RepaintEntry {
  std::size_t id;
  std::function<void()> repaint;
};
std::vector<RepaintEntry> gRepaints;
std::size_t gNextRepaintId = 1;

void EnsureModel() {
  if (M.cells.empty()) InitScreen();
}

std::uint8_t TableEntry(int n) { return n >= 0 && n <= 15 ? kColourTable[n] : static_cast<std::uint8_t>(n); }

int Width() { return M.window.right - M.window.left + 1; }
int Height() { return M.window.bottom - M.window.top + 1; }

// The stored row of screen row `row` (1-based).
std::size_t StoredRow(int row) {
  int stored = row - 1 + M.base;
  if (stored >= M.rows) stored -= M.rows;
  return static_cast<std::size_t>(stored);
}

Cell* CellAt(int col, int row) {
  if (col < 1 || col > kColumns || row < 1 || row > M.rows) return nullptr;
  return &M.cells[StoredRow(row) * kColumns + static_cast<std::size_t>(col - 1)];
}

// Screen row 1 back at the front of the cells.
void Unwind() {
  if (M.base == 0) return;
  std::rotate(M.cells.begin(), M.cells.begin() + static_cast<long>(StoredRow(1) * kColumns), M.cells.end());
  M.base = 0;
}

// Line-mode output is mirrored; a full-screen view is shown by Present instead.
bool Mirrored() { return !M.fullScreen; }

bool IsWide(char32_t ch) { return console::CellWidth(ch) == 2; }

// A change to part of a row may split a double-width character at its edge:
// a half without its other half becomes a blank.
void MendRow(int row) {
  if (row < 1 || row > M.rows) return;
  Cell* cells = CellAt(1, row);
  for (int c = 0; c < kColumns; ++c) {
    Cell& cell = cells[c];
    if (cell.ch == kWideTail) {
      if (c == 0 || !IsWide(cells[c - 1].ch)) cell.ch = U' ';
    } else if (IsWide(cell.ch) && (c + 1 == kColumns || cells[c + 1].ch != kWideTail)) {
      cell.ch = U' ';
      cell.marks = {};
    }
  }
}

// The other half of a double-width character goes with the half that is overwritten.
void Release(int col, int row) {
  Cell* cell = CellAt(col, row);
  if (cell == nullptr) return;
  if (cell->ch == kWideTail) {
    if (Cell* head = CellAt(col - 1, row)) *head = Cell{U' ', head->attr};
  } else if (Cell* tail = CellAt(col + 1, row); tail != nullptr && tail->ch == kWideTail) {
    tail->ch = U' ';
  }
}

void AddMark(Cell& base, char32_t mark) {
  for (char32_t& m : base.marks) {
    if (m == 0) {
      m = mark;
      return;
    }
  }
}

// Writes one character at (col, row) by its width and returns the cells it
// took: two for a double-width character (a blank when the row ends at
// `lastCol` before its right half), none for a combining character, which
// joins `prev`, the cell of the character written before it.
int WriteChar(int col, int row, int lastCol, char32_t ch, std::uint8_t attr, Cell*& prev) {
  const int width = console::CellWidth(ch);
  if (width == 0) {
    if (prev != nullptr) AddMark(*prev, ch);
    return 0;
  }
  Cell* cell = CellAt(col, row);
  if (cell == nullptr) {
    prev = nullptr;
    return width;
  }
  Release(col, row);
  if (width == 2 && col + 1 > std::min(lastCol, kColumns)) {
    *cell = Cell{U' ', attr};
    prev = nullptr;
    return 1;
  }
  if (width == 2) Release(col + 1, row);
  *cell = Cell{ch, attr};
  if (width == 2) *CellAt(col + 1, row) = Cell{kWideTail, attr};
  prev = cell;
  return width;
}

void BlankRow(int row, int fromCol, int toCol) {
  for (int c = fromCol; c <= toCol; ++c) {
    if (Cell* cell = CellAt(c, row)) *cell = Cell{U' ', M.attr};
  }
  MendRow(row);
}

void CopyRow(int fromRow, int toRow) {
  for (int c = M.window.left; c <= M.window.right; ++c) {
    Cell* from = CellAt(c, fromRow);
    Cell* to = CellAt(c, toRow);
    if (from != nullptr && to != nullptr) *to = *from;
  }
  MendRow(toRow);
}

void ScrollUp() {
  if (M.window.left == 1 && M.window.right == kColumns && M.window.top == 1 && M.window.bottom == M.rows) {
    // The old top row becomes the new bottom row.
    M.base = M.base + 1 == M.rows ? 0 : M.base + 1;
    BlankRow(M.rows, 1, kColumns);
    return;
  }
  for (int r = M.window.top; r < M.window.bottom; ++r) CopyRow(r + 1, r);
  BlankRow(M.window.bottom, M.window.left, M.window.right);
}

void NextLine() {
  if (M.y < Height()) {
    ++M.y;
  } else {
    ScrollUp();
  }
}

// One character of console output: the controls act, everything else takes a cell.
void TeletypePut(char32_t ch, bool mirror) {
  switch (ch) {
    case 7:
      if (mirror) console::TtyBell();
      return;
    case 8:
      if (M.x > 1) {
        --M.x;
        if (mirror) console::TtyBackspace();
      }
      return;
    case 10:
      NextLine();
      if (mirror) console::TtyLineFeed();
      return;
    case 13:
      M.x = 1;
      if (mirror) console::TtyCarriageReturn();
      return;
    default:
      break;
  }
  const int col = M.window.left + M.x - 1;
  const int row = M.window.top + M.y - 1;
  int width = console::CellWidth(ch);
  if (width == 0) {
    // A combining character joins the character before it on the line.
    Cell* before = M.x > 1 ? CellAt(col - 1, row) : nullptr;
    if (before != nullptr && before->ch == kWideTail) before = CellAt(col - 2, row);
    if (before == nullptr) return;
    AddMark(*before, ch);
    if (mirror) console::TtyPut(ch, M.attr);
    return;
  }
  if (width == 2 && Width() < 2) {
    ch = U' ';
    width = 1;
  }
  if (width == 2 && M.x == Width()) {
    // The right half would not fit: the edge stays blank and the character starts the next line.
    TeletypePut(U' ', mirror);
    TeletypePut(ch, mirror);
    return;
  }
  Cell* prev = nullptr;
  WriteChar(col, row, M.window.right, ch, M.attr, prev);
  if (mirror) console::TtyPut(ch, M.attr);
  M.x += width;
  if (M.x > Width()) {
    M.x = 1;
    NextLine();
    if (mirror) console::TtyWrap();
  }
}

void TeletypeWrite(std::string_view text, bool mirror) {
  for (char32_t ch : xConvert::DecodeDisplayText(text, true)) TeletypePut(ch, mirror);
}

void FlushIfMirrored() {
  if (Mirrored()) console::TtyFlush();
}

bool ValidPosition(int x, int y) { return x >= 1 && x <= Width() && y >= 1 && y <= Height(); }

// The terminal cursor follows by relative moves: its absolute row is unknown,
// but it stands beside the same recent lines as the model's cursor.
void MoveCursor(int x, int y, bool mirror) {
  if (!ValidPosition(x, y)) return;
  if (mirror && (x != M.x || y != M.y)) {
    if (y < M.y) console::TtyCursorUp(M.y - y);
    if (y > M.y) console::TtyCursorDown(y - M.y);
    console::TtyCursorToColumn(M.window.left + x - 1);
  }
  M.x = x;
  M.y = y;
}

void SetForeground(std::uint8_t c) { M.attr = static_cast<std::uint8_t>((M.attr & 0x70) | (c & 0x8F)); }
void SetBackground(std::uint8_t c) { M.attr = static_cast<std::uint8_t>((M.attr & 0x8F) | ((c & 0x07) << 4)); }

// Direct output: consecutive cells from (x, y) of the window, running on into
// the next row as the PC's video memory does; nothing outside the screen.
// A double-width character takes two cells, a combining one none.
void PutCells(int x, int y, const std::u32string& chars, const std::vector<std::uint8_t>& attrs) {
  long index = static_cast<long>(M.window.top + y - 2) * kColumns + (M.window.left + x - 2);
  Cell* prev = nullptr;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (index < 0 || index >= static_cast<long>(M.cells.size())) {
      index += console::CellWidth(chars[i]);
      prev = nullptr;
      continue;
    }
    const int col = static_cast<int>(index % kColumns) + 1;
    const int row = static_cast<int>(index / kColumns) + 1;
    index += WriteChar(col, row, kColumns, chars[i], attrs[i], prev);
  }
}

void PutUniform(int x, int y, const std::u32string& chars, std::uint8_t attr) {
  PutCells(x, y, chars, std::vector<std::uint8_t>(chars.size(), attr));
}

std::u32string CutTo80(std::string_view text) {
  std::u32string s = xConvert::DecodeDisplayText(text);
  if (s.size() > 80) s.resize(80);
  return s;
}

bool IsMark(char32_t c) { return c == U'&' || c == U'$' || c == U'%' || c == U'#'; }

std::uint8_t AttrOf(int col, int row) {
  const Cell* cell = CellAt(col, row);
  return cell != nullptr ? cell->attr : 0;
}

void SetAttrOf(int col, int row, std::uint8_t attr) {
  if (Cell* cell = CellAt(col, row)) cell->attr = attr;
}

}  // namespace

void InitScreen() {
  M = Model{};
  M.rows = console::Rows();
  M.cells.assign(static_cast<std::size_t>(M.rows) * kColumns, Cell{});
  M.window = Rect{1, 1, kColumns, M.rows};
  M.fillChar = xConvert::Cp437ToUnicode(177);
  M.fullScreen = console::InFullScreen();
}

int ScreenRows() {
  EnsureModel();
  return M.rows;
}

std::pair<std::uint8_t, std::uint8_t> TranslateColours(int fg, int bg) {
  std::uint8_t fgOut = 255;
  if (fg >= 0 && fg <= 15) fgOut = kColourTable[fg];
  else if (fg >= 128 && fg <= 143) fgOut = static_cast<std::uint8_t>(kColourTable[fg - 128] + 128);
  std::uint8_t bgOut = 255;
  if (bg >= 0 && bg <= 7) bgOut = kColourTable[bg];
  else if (bg >= 128 && bg <= 135) bgOut = static_cast<std::uint8_t>(kColourTable[bg - 128] + 128);
  else if (bg >= 8 && bg <= 15) bgOut = kColourTable[bg - 8];
  else if (bg >= 136 && bg <= 143) bgOut = kColourTable[bg - 136];
  return {fgOut, bgOut};
}

void SetColours(int fg, int bg) {
  EnsureModel();
  const auto [fgOut, bgOut] = TranslateColours(fg, bg);
  SetForeground(fgOut);
  SetBackground(bgOut);
}

std::uint8_t CurrentAttribute() {
  EnsureModel();
  return M.attr;
}

void SetAttribute(std::uint8_t attr) {
  EnsureModel();
  M.attr = attr;
}

void WriteText(std::string_view text) {
  EnsureModel();
  TeletypeWrite(text, Mirrored());
  FlushIfMirrored();
}

void WriteLineEnd() { WriteText("\r\n"); }

void WriteGlyphLine(std::string_view text) {
  EnsureModel();
  for (char32_t ch : xConvert::DecodeDisplayText(text)) TeletypePut(ch, Mirrored());
  TeletypeWrite("\r\n", Mirrored());
  FlushIfMirrored();
}

void WriteMarked(int fg, int bg, int hiFg, std::string_view text) {
  EnsureModel();
  const bool mirror = Mirrored();
  SetColours(fg, bg);
  const std::u32string chars = xConvert::DecodeDisplayText(text, true);
  bool oneShot = false;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    // A doubled mark prints itself; its first half has switched already.
    if (IsMark(c) && !(i > 0 && chars[i - 1] == c)) {
      switch (c) {
        case U'&': SetColours(bg, fg); break;
        case U'$': SetColours(hiFg, bg); break;
        case U'%': SetColours(fg, bg); break;
        default:
          SetColours(hiFg, bg);
          oneShot = true;
          break;
      }
      continue;
    }
    TeletypePut(c, mirror);
    if (oneShot) {
      SetColours(fg, bg);
      oneShot = false;
    }
  }
  FlushIfMirrored();
}

void WriteMarkedLine(int fg, int bg, int hiFg, std::string_view text) {
  WriteMarked(fg, bg, hiFg, text);
  WriteLineEnd();
}

void WriteTextAt(int x, int y, std::string_view text) {
  EnsureModel();
  MoveCursor(x, y, Mirrored());
  TeletypeWrite(text, Mirrored());
  FlushIfMirrored();
}

void RestartLine() {
  EnsureModel();
  BlankRow(M.window.top + M.y - 1, M.window.left, M.window.right);
  M.x = 1;
  if (Mirrored()) console::TtyRestartLine();
  FlushIfMirrored();
}

void DrawTextAt(int x, int y, std::string_view text) {
  EnsureModel();
  // Plain output cannot move back over a line, so a drawing stays in the model.
  const bool mirror = Mirrored() && console::Kind() == console::Sink::Terminal;
  MoveCursor(x, y, mirror);
  TeletypeWrite(text, mirror);
  FlushIfMirrored();
}

void SetConsoleWindow(int left, int top, int right, int bottom) {
  EnsureModel();
  if (left < 1 || left > right || right > kColumns || top < 1 || top > bottom || bottom > M.rows) return;
  M.window = Rect{left, top, right, bottom};
  M.x = 1;
  M.y = 1;
}

Rect ConsoleWindow() {
  EnsureModel();
  return M.window;
}

void GotoXY(int x, int y) {
  EnsureModel();
  MoveCursor(x, y, Mirrored());
  FlushIfMirrored();
}

void PlaceCursor(int x, int y) {
  EnsureModel();
  MoveCursor(x, y, false);
}

int WhereX() {
  EnsureModel();
  return M.x;
}

int WhereY() {
  EnsureModel();
  return M.y;
}

void ClearConsole() {
  EnsureModel();
  for (int r = M.window.top; r <= M.window.bottom; ++r) BlankRow(r, M.window.left, M.window.right);
  M.x = 1;
  M.y = 1;
}

void ClearToEndOfLine() {
  EnsureModel();
  BlankRow(M.window.top + M.y - 1, M.window.left + M.x - 1, M.window.right);
  if (Mirrored()) console::TtyClearToEndOfLine();
  FlushIfMirrored();
}

void InsertLine() {
  EnsureModel();
  const int row = M.window.top + M.y - 1;
  for (int r = M.window.bottom; r > row; --r) CopyRow(r - 1, r);
  BlankRow(row, M.window.left, M.window.right);
}

void DeleteLine() {
  EnsureModel();
  const int row = M.window.top + M.y - 1;
  for (int r = row; r < M.window.bottom; ++r) CopyRow(r + 1, r);
  BlankRow(M.window.bottom, M.window.left, M.window.right);
}

std::uint8_t DirectAttribute(int fg, int bg) {
  return static_cast<std::uint8_t>((TableEntry(fg) + 16 * TableEntry(bg)) & 0xFF);
}

void PutText(int x, int y, int fg, int bg, std::string_view text) {
  EnsureModel();
  PutUniform(x, y, xConvert::DecodeDisplayText(text), DirectAttribute(fg, bg));
}

void PutMarked(int x, int y, int fg, int bg, int hiFg, std::string_view text) {
  EnsureModel();
  const int nFg = TableEntry(fg), nBg = TableEntry(bg), hFg = TableEntry(hiFg);
  int curFg = nFg, curBg = nBg;
  bool oneShot = false;
  std::u32string chars;
  std::vector<std::uint8_t> attrs;
  for (char32_t c : xConvert::DecodeDisplayText(text)) {
    switch (c) {
      case U'&': curFg = nBg; curBg = nFg; continue;
      case U'$': curFg = hFg; curBg = nBg; continue;
      case U'%': curFg = nFg; curBg = nBg; continue;
      case U'#': curFg = hFg; curBg = nBg; oneShot = true; continue;
      default: break;
    }
    chars += c;
    attrs.push_back(static_cast<std::uint8_t>((curFg + 16 * curBg) & 0xFF));
    if (oneShot) {
      curFg = nFg;
      curBg = nBg;
      oneShot = false;
    }
  }
  PutCells(x, y, chars, attrs);
}

void SetDesktopPattern(int fg, int bg, unsigned char ch) {
  EnsureModel();
  const auto [fgOut, bgOut] = TranslateColours(fg, bg);
  M.fillFg = fgOut;
  M.fillBg = bgOut;
  M.fillChar = xConvert::Cp437ToUnicode(ch);
}

void FillDesktop() {
  EnsureModel();
  const Cell fill{M.fillChar, static_cast<std::uint8_t>((M.fillFg + 16 * M.fillBg) & 0xFF)};
  for (int r = M.window.top; r <= M.window.bottom; ++r) {
    for (int c = M.window.left; c <= M.window.right; ++c) {
      if (Cell* cell = CellAt(c, r)) *cell = fill;
    }
    MendRow(r);
  }
}

void SetTopLine(std::string_view text, int fg, int bg) {
  EnsureModel();
  M.topText = CutTo80(text);
  std::tie(M.topFg, M.topBg) = TranslateColours(fg, bg);
}

void SetBottomLine(std::string_view text, int fg, int bg) {
  EnsureModel();
  M.bottomText = CutTo80(text);
  std::tie(M.bottomFg, M.bottomBg) = TranslateColours(fg, bg);
}

void DrawTopLine() {
  EnsureModel();
  if (!M.topText.empty()) PutUniform(1, 1, M.topText, DirectAttribute(M.topFg, M.topBg));
}

void DrawBottomLine() {
  EnsureModel();
  if (!M.bottomText.empty()) PutUniform(1, M.window.bottom, M.bottomText, DirectAttribute(M.bottomFg, M.bottomBg));
}

void DrawShadow(int x1, int y1, int x2, int y2, ShadowSave& bottomSave, ShadowSave& rightSave) {
  EnsureModel();
  bottomSave.bytes.clear();
  rightSave.bytes.clear();
  // The bottom strip goes first: the corner pair it shares with the right
  // strip is then saved darkened there, and RemoveShadow undoes right first.
  const int first = std::max(x1 + 2, 1);
  const int last = std::min(x2 + 2, kColumns);
  if (y2 + 1 <= M.rows && y2 + 1 >= 1 && first <= last) {
    bottomSave.bytes += static_cast<char>(first);
    bottomSave.bytes += static_cast<char>(y2 + 1);
    for (int c = first; c <= last; ++c) {
      bottomSave.bytes += static_cast<char>(AttrOf(c, y2 + 1));
      SetAttrOf(c, y2 + 1, kShadowColour);
    }
  }
  const int top = std::max(y1 + 1, 1);
  const int bottom = std::min(y2 + 1, M.rows);
  if (x2 <= kColumns - 1 && x2 >= 0 && top <= bottom) {
    rightSave.bytes += static_cast<char>(x2);
    rightSave.bytes += static_cast<char>(top);
    const bool second = x2 + 1 <= kColumns - 1;
    for (int r = top; r <= bottom; ++r) {
      rightSave.bytes += static_cast<char>(AttrOf(x2 + 1, r));
      // There is no column 81: its byte keeps the layout and is never put back.
      rightSave.bytes += static_cast<char>(second ? AttrOf(x2 + 2, r) : 0);
      SetAttrOf(x2 + 1, r, kShadowColour);
      if (second) SetAttrOf(x2 + 2, r, kShadowColour);
    }
  }
}

void RemoveShadow(const ShadowSave& bottomSave, const ShadowSave& rightSave) {
  EnsureModel();
  const std::string& right = rightSave.bytes;
  if (right.size() >= 2) {
    const int x2 = static_cast<unsigned char>(right[0]);
    const int top = static_cast<unsigned char>(right[1]);
    for (std::size_t i = 0; 2 + 2 * i + 1 < right.size(); ++i) {
      const int row = top + static_cast<int>(i);
      SetAttrOf(x2 + 1, row, static_cast<std::uint8_t>(right[2 + 2 * i]));
      if (x2 + 1 <= kColumns - 1) SetAttrOf(x2 + 2, row, static_cast<std::uint8_t>(right[3 + 2 * i]));
    }
  }
  const std::string& bottom = bottomSave.bytes;
  if (bottom.size() >= 2) {
    const int first = static_cast<unsigned char>(bottom[0]);
    const int row = static_cast<unsigned char>(bottom[1]);
    for (std::size_t i = 2; i < bottom.size(); ++i) {
      SetAttrOf(first + static_cast<int>(i) - 2, row, static_cast<std::uint8_t>(bottom[i]));
    }
  }
}

Cell GetCell(int col, int row) {
  EnsureModel();
  const Cell* cell = CellAt(col, row);
  return cell != nullptr ? *cell : Cell{};
}

void SetCell(int col, int row, Cell cell) {
  EnsureModel();
  if (Cell* target = CellAt(col, row)) *target = cell;
}

const std::vector<Cell>& Cells() {
  EnsureModel();
  Unwind();
  return M.cells;
}

void SetCells(const std::vector<Cell>& cells) {
  EnsureModel();
  Unwind();
  std::copy_n(cells.begin(), std::min(cells.size(), M.cells.size()), M.cells.begin());
}

std::string DumpScreen(bool withAttributes) {
  EnsureModel();
  std::string out;
  for (int r = 1; r <= M.rows; ++r) {
    std::u32string row;
    for (int c = 1; c <= kColumns; ++c) {
      const Cell* cell = CellAt(c, r);
      if (cell->ch == kWideTail) continue;   // shown with its left half
      row += cell->ch;
      for (char32_t m : cell->marks)
        if (m != 0) row += m;
    }
    const std::size_t end = row.find_last_not_of(U' ');
    row.resize(end == std::u32string::npos ? 0 : end + 1);
    for (char32_t ch : row) xConvert::AppendUtf8(out, ch);
    out += '\n';
    if (withAttributes) {
      char hex[3];
      for (int c = 1; c <= kColumns; ++c) {
        std::snprintf(hex, sizeof hex, "%02X", CellAt(c, r)->attr);
        out += hex;
      }
      out += '\n';
    }
  }
  return out;
}

bool FullScreenAvailable() { return console::Kind() == console::Sink::Terminal; }

bool InFullScreen() {
  EnsureModel();
  return M.fullScreen;
}

void BeginFullScreen() {
  EnsureModel();
  if (M.fullScreen || !FullScreenAvailable()) return;
  console::TtyFlush();
  console::BeginFullScreen();
  M.fullScreen = true;
}

void EndFullScreen() {
  EnsureModel();
  if (!M.fullScreen) return;
  console::EndFullScreen();
  M.fullScreen = false;
}

void Present() {
  EnsureModel();
  if (!M.fullScreen) return;
  const int col = std::clamp(M.window.left + M.x - 1, 1, kColumns);
  const int row = std::clamp(M.window.top + M.y - 1, 1, M.rows);
  Unwind();
  console::Present(M.cells, M.rows, col, row, M.cursorVisible);
}

void SetCursorVisible(bool visible) {
  EnsureModel();
  M.cursorVisible = visible;
}

void ResizeScreen(int rows) {
  EnsureModel();
  rows = std::clamp(rows, kMinScreenRows, kMaxRows);
  if (rows == M.rows) return;
  Unwind();
  // Rows that stay keep their cells; new rows come in blank.
  M.cells.resize(static_cast<std::size_t>(rows) * kColumns, Cell{});
  M.rows = rows;
  M.window.bottom = std::min(M.window.bottom, rows);
  M.window.top = std::min(M.window.top, M.window.bottom);
  M.y = std::min(M.y, Height());
  ++M.generation;
}

int SizeGeneration() {
  EnsureModel();
  return M.generation;
}

bool FollowTerminalSize() {
  EnsureModel();
  int rows = 0;
  int columns = 0;
  if (!console::TakeResize(rows, columns)) return false;
  ResizeScreen(rows);
  if (M.fullScreen) RepaintAll();
  return true;
}

RepaintScope::RepaintScope(std::function<void()> repaint) : id_(gNextRepaintId++) {
  gRepaints.push_back({id_, std::move(repaint)});
}

RepaintScope::~RepaintScope() {
  std::erase_if(gRepaints, [this](const RepaintEntry& e) { return e.id == id_; });
}

void RepaintAll() {
  // A repaint may not add or remove repaints; a copy keeps the walk safe anyway.
  const std::vector<RepaintEntry> repaints = gRepaints;
  for (const RepaintEntry& e : repaints) e.repaint();
}

int TextCells(std::string_view text) {
  int cells = 0;
  for (char32_t ch : xConvert::DecodeDisplayText(text)) cells += console::CellWidth(ch);
  return cells;
}

std::string CutToCells(std::string_view text, int cells) {
  std::size_t i = 0;
  int used = 0;
  while (i < text.size()) {
    const std::size_t len = std::max<std::size_t>(1, xConvert::Utf8SequenceLength(text, i));
    const std::u32string ch = xConvert::DecodeDisplayText(text.substr(i, len));
    const int width = ch.size() == 1 ? console::CellWidth(ch[0]) : 1;
    if (used + width > cells) break;
    used += width;
    i += len;
  }
  return std::string(text.substr(0, i));
}

namespace {

// The library error report stands on the user's screen: a full-screen view is
// left first, then the line goes to the last row, whatever window was set.
void ShowLibraryError(const std::string& line) {
  EndFullScreen();
  SetConsoleWindow(1, 1, 80, ScreenRows());
  PlaceCursor(1, ScreenRows());
  SetColours(LightGrey, Black);
  WriteLineEnd();
  WriteText(line);
  WriteLineEnd();
}

// Installed before main, so a report finds the screen from the first line on.
[[maybe_unused]] const bool kLibraryErrorsShown = (xError::SetReportHook(&ShowLibraryError), true);

}  // namespace

}  // namespace xCrt
