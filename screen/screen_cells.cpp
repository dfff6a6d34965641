// The cell model: the rows as a ring of cells, how a character takes its
// cells, the colour numbers, and the dump of the whole model.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/utf8.h"
#include "screen/screen_internal.h"
#include "support/cp437.h"
#include "support/xerror.h"

namespace xCrt {

namespace detail {

Model M;

void EnsureModel() {
  if (M.cells.empty()) InitScreen();
}

std::uint8_t TableEntry(int n) { return n >= 0 && n <= 15 ? kColourTable[n] : static_cast<std::uint8_t>(n); }

namespace {

void Expand(std::size_t stored) {
  Model::CompactRow& compact = M.compact[stored];
  Cell* cells = &M.cells[stored * kColumns];
  for (int c = 0; c < compact.used; ++c) cells[c] = Cell{static_cast<char32_t>(compact.text[c]), compact.attrs[c]};
  std::fill(cells + compact.used, cells + kColumns, Cell{U' ', compact.blankAttr});
  compact.on = false;
}

}  // namespace

Cell* CellAt(int col, int row) {
  if (col < 1 || col > kColumns || row < 1 || row > M.rows) return nullptr;
  const std::size_t stored = StoredRow(row);
  if (M.compact[stored].on) Expand(stored);
  return &M.cells[stored * kColumns + static_cast<std::size_t>(col - 1)];
}

void Unwind() {
  for (std::size_t stored = 0; stored < M.compact.size(); ++stored)
    if (M.compact[stored].on) Expand(stored);
  if (M.base == 0) return;
  std::rotate(M.cells.begin(), M.cells.begin() + static_cast<long>(StoredRow(1) * kColumns), M.cells.end());
  M.base = 0;
}

bool Mirrored() { return !M.fullScreen; }

namespace {

bool IsWide(char32_t ch) { return CellsOf(ch) == 2; }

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

}  // namespace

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

void AddMark(Cell& base, char32_t mark) {
  for (char32_t& m : base.marks) {
    if (m == 0) {
      m = mark;
      return;
    }
  }
}

bool EndsWithJoiner(const Cell& cell) {
  for (auto m = cell.marks.rbegin(); m != cell.marks.rend(); ++m)
    if (*m != 0) return *m == console::kZeroWidthJoiner;
  return false;
}

int WriteChar(int col, int row, int lastCol, char32_t ch, std::uint8_t attr, Cell*& prev) {
  const int width = CellsOf(ch);
  if (width == 0 || (prev != nullptr && EndsWithJoiner(*prev))) {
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

void WriteAscii(int col, int row, std::string_view run, std::uint8_t attr) {
  if (run.empty()) return;
  const int last = col + static_cast<int>(run.size()) - 1;
  if (IsCompact(row) && col >= 1 && last <= kColumns) {
    Model::CompactRow& compact = CompactFrom(col, row);
    std::memcpy(compact.text.data() + (col - 1), run.data(), run.size());
    std::memset(compact.attrs.data() + (col - 1), attr, run.size());
    compact.used = static_cast<std::uint8_t>(std::max<int>(compact.used, last));
    return;
  }
  // Byte by byte each write would release what it overwrites; inside the
  // stretch the next byte overwrites that again, so only its edges count.
  Release(col, row);
  Cell* cell = CellAt(col, row);
  for (const char ch : run) *cell++ = Cell{static_cast<char32_t>(ch), attr};
  const int after = col + static_cast<int>(run.size());
  if (Cell* next = CellAt(after, row); next != nullptr && next->ch == kWideTail) next->ch = U' ';
}

void BlankRow(int row, int fromCol, int toCol) {
  if (row < 1 || row > M.rows) return;
  fromCol = std::max(fromCol, 1);
  toCol = std::min(toCol, kColumns);
  if (fromCol > toCol) return;
  if (fromCol == 1 && toCol == kColumns) {
    BlankCompact(row);
    return;
  }
  Cell* cells = CellAt(1, row);
  std::fill(cells + (fromCol - 1), cells + toCol, Cell{U' ', M.attr});
  // A whole row of blanks splits nothing.
  if (fromCol > 1 || toCol < kColumns) MendRow(row);
}

void CopyRow(int fromRow, int toRow) {
  for (int c = M.window.left; c <= M.window.right; ++c) {
    Cell* from = CellAt(c, fromRow);
    Cell* to = CellAt(c, toRow);
    if (from != nullptr && to != nullptr) *to = *from;
  }
  MendRow(toRow);
}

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

}  // namespace detail

using namespace detail;

namespace {

void SetForeground(std::uint8_t c) { M.attr = static_cast<std::uint8_t>((M.attr & 0x70) | (c & 0x8F)); }
void SetBackground(std::uint8_t c) { M.attr = static_cast<std::uint8_t>((M.attr & 0x8F) | ((c & 0x07) << 4)); }

}  // namespace

void InitScreen() {
  M = Model{};
  // A terminal lower than the views can be laid out in shows them cut, as
  // after a change to that size.
  M.rows = std::clamp(console::Rows(), kMinScreenRows, kMaxRows);
  M.cells.assign(static_cast<std::size_t>(M.rows) * kColumns, Cell{});
  M.compact.assign(static_cast<std::size_t>(M.rows), Model::CompactRow{});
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

std::uint8_t DirectAttribute(int fg, int bg) {
  return static_cast<std::uint8_t>((TableEntry(fg) + 16 * TableEntry(bg)) & 0xFF);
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
    for (char32_t ch : row) platform::utf8::Append(out, ch);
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

namespace {

// Walks text by display characters: f(start, length, cells) for each, cells
// being what it adds on the screen: its width, or none for a character that
// joins the one before it (a combining one, or any after a joiner), so a
// cluster is as wide as its first character.
template <class F>
void WalkCells(std::string_view text, F f) {
  bool joined = false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t ch = 0;
    const std::size_t len = xConvert::DecodeDisplayChar(text, i, ch);
    const int width = joined ? 0 : console::CellWidth(ch);
    joined = ch == console::kZeroWidthJoiner;
    if (!f(i, len, width)) return;
    i += len;
  }
}

}  // namespace

int TextCells(std::string_view text) {
  int cells = 0;
  WalkCells(text, [&](std::size_t, std::size_t, int width) {
    cells += width;
    return true;
  });
  return cells;
}

std::string CutToCells(std::string_view text, int cells) {
  std::size_t end = 0;
  int used = 0;
  WalkCells(text, [&](std::size_t i, std::size_t len, int width) {
    if (used + width > cells) return false;
    used += width;
    end = i + len;
    return true;
  });
  return std::string(text.substr(0, end));
}

std::string SliceCells(std::string_view text, int from, int cells) {
  std::string out;
  const int to = from + std::max(cells, 0);
  int col = 0;
  bool inside = false;   // the last character is shown, so what joins it is too
  WalkCells(text, [&](std::size_t i, std::size_t len, int width) {
    if (width == 0) {
      if (inside) out.append(text.substr(i, len));
      return true;
    }
    const int start = col;
    col += width;
    inside = false;
    if (col <= from) return true;
    if (start >= to) return false;
    if (start < from || col > to) {
      out.append(static_cast<std::size_t>(std::min(col, to) - std::max(start, from)), ' ');
      return true;
    }
    out.append(text.substr(i, len));
    inside = true;
    return true;
  });
  return out;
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

// Installed before main, so a report finds the screen from the first line on;
// it lives with the model, which every user of the screen links.
[[maybe_unused]] const bool kLibraryErrorsShown = (xError::SetReportHook(&ShowLibraryError), true);

}  // namespace

}  // namespace xCrt
