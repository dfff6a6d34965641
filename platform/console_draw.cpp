// Drawing the cell model on the alternate screen: only the cells that changed
// since the last picture, as far as the terminal reaches (a narrower or lower
// terminal shows a clean cut), double-width characters over two cells, and
// a full picture again after a change of size or on request.
#include <locale.h>
#include <wchar.h>

#include <algorithm>

#include "platform/console_internal.h"
#include "platform/utf8.h"

namespace platform::console::detail {

namespace {

constexpr Cell kUnknownCell{0xFFFFFFFF, 0};

// The locale whose character widths count: the user's when it is UTF-8,
// otherwise C.UTF-8, so widths never depend on a single-byte locale.
locale_t WidthLocale() {
  static const locale_t loc = [] {
    for (const char* name : {"", "C.UTF-8", "en_US.UTF-8"}) {
      locale_t l = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
      if (l == static_cast<locale_t>(nullptr)) continue;
      const locale_t old = uselocale(l);
      const bool utf8 = MB_CUR_MAX > 1;
      uselocale(old);
      if (utf8) return l;
      freelocale(l);
    }
    return static_cast<locale_t>(nullptr);
  }();
  return loc;
}

// The left half of a double-width character; a right half without one is a blank.
bool WideHeadAt(const std::vector<Cell>& cells, std::size_t i, int c) {
  return c + 1 < kModelColumns && i + 1 < cells.size() && cells[i + 1].ch == kWideTail &&
         CellWidth(cells[i].ch) == 2;
}

void AppendGlyph(std::string& out, const Cell& cell) {
  utf8::Append(out, cell.ch == kWideTail ? U' ' : Printable(cell.ch));
  for (char32_t m : cell.marks)
    if (m != 0) utf8::Append(out, m);
}

void DrawCells(const std::vector<Cell>& cells, int rows) {
  const int drawRows = std::min(rows, S.rows);
  const int drawCols = std::min(kModelColumns, S.termColumns);
  if (S.shownRows != rows || S.shown.size() != cells.size() || S.clearFirst) {
    S.shown.assign(cells.size(), kUnknownCell);
    S.shownRows = rows;
  }
  if (S.clearFirst) {
    // The terminal changed size or lost its picture: nothing it shows is known.
    DefaultLook();
    EmitCap(S.caps.clear);
    S.clearFirst = false;
  }
  int atRow = -1;
  int atCol = -1;
  for (int r = 0; r < drawRows; ++r) {
    for (int c = 0; c < drawCols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * kModelColumns + static_cast<std::size_t>(c);
      if (i >= cells.size()) break;
      // The right half of a character goes out with its left half.
      if (cells[i].ch == kWideTail && c > 0 && WideHeadAt(cells, i - 1, c - 1)) continue;
      const bool wide = WideHeadAt(cells, i, c);
      const bool changed = cells[i] != S.shown[i] || (wide && cells[i + 1] != S.shown[i + 1]);
      if (!changed) continue;
      // A double-width character that the terminal's edge cuts is not shown.
      const bool fits = !wide || c + 1 < drawCols;
      if (atRow != r || atCol != c) EmitCap(Param(S.caps.cup, r, c));
      SetLook(ScreenLook(cells[i].attr), false);
      std::string glyph;
      // A character wider than its cells would push the rest of the row aside.
      if (fits && (wide || CellWidth(cells[i].ch) < 2)) {
        AppendGlyph(glyph, cells[i]);
      } else {
        glyph.assign(1, ' ');
      }
      Emit(glyph);
      S.shown[i] = cells[i];
      atRow = r;
      atCol = c + 1;
      // Terminals differ on how far a joined cluster moves the cursor: the
      // next cell is addressed anew.
      if (fits && std::find(cells[i].marks.begin(), cells[i].marks.end(), kZeroWidthJoiner) != cells[i].marks.end())
        atRow = -1;
      if (wide && fits) {
        S.shown[i + 1] = cells[i + 1];
        ++atCol;
      }
    }
  }
}

}  // namespace

void RedrawAfterResume() {
  gRedrawPending = 0;
  if (!S.fullScreen || S.capture != nullptr) return;
  S.look = kDefaultLook;
  std::vector<Cell> cells = S.shown;
  S.shown.assign(cells.size(), kUnknownCell);
  DrawCells(cells, S.shownRows);
  EmitCap(Param(S.caps.cup, S.cursorRow - 1, S.cursorCol - 1));
  TtyFlush();
}

}  // namespace platform::console::detail

namespace platform::console {

using namespace detail;

int CellWidth(char32_t ch) {
  if (ch < 0x300) return 1;  // Latin, and the stand-in glyph of a control
  if (ch == kWideTail) return 1;
  const locale_t loc = WidthLocale();
  if (loc == static_cast<locale_t>(nullptr)) return 1;
  const locale_t old = uselocale(loc);
  const int w = wcwidth(static_cast<wchar_t>(ch));
  uselocale(old);
  return w < 0 ? 1 : std::min(w, 2);
}

void BeginFullScreen() {
  if (!IsTerminal() || S.fullScreen) return;
  DefaultLook();
  EmitCap(S.caps.smcup);
  EmitCap(S.caps.clear);
  S.fullScreen = true;
  S.shown.clear();
  S.shownRows = 0;
  S.clearFirst = false;
  S.presentVisible = true;
  EnterRaw();  // keys typed while the view is up must not echo into it
  PrepareSignalState();
}

void EndFullScreen() {
  if (!IsTerminal() || !S.fullScreen) return;
  EmitCap(S.caps.sgr0);
  S.look = kDefaultLook;
  if (S.termBlock) EmitCap(Param(S.caps.ss, 0));
  if (S.termHidden) EmitCap(S.caps.cnorm);
  S.termBlock = false;
  S.termHidden = false;
  if (S.caps.rmcup.empty()) {
    // No alternate screen to leave: at least no view stays behind.
    EmitCap(S.caps.clear);
  } else {
    EmitCap(S.caps.rmcup);
  }
  S.fullScreen = false;
  S.shown.clear();
  S.shownRows = 0;
  LeaveRaw();
  ApplyCursor();  // the line-mode cursor as it was
  TtyFlush();
}

bool InFullScreen() {
  EnsureInit();
  return S.fullScreen;
}

void Present(const std::vector<Cell>& cells, int rows, int cursorCol, int cursorRow, bool cursorVisible) {
  if (!IsTerminal() || !S.fullScreen) return;
  // No cursor flicker while cells are drawn.
  const bool changed = S.clearFirst || S.shownRows != rows || S.shown != cells;
  if (changed && !S.termHidden && !S.caps.civis.empty()) {
    EmitCap(S.caps.civis);
    S.termHidden = true;
  }
  if (changed) DrawCells(cells, rows);
  const int row = std::clamp(cursorRow, 1, std::max(1, std::min(rows, S.rows)));
  const int col = std::clamp(cursorCol, 1, std::max(1, std::min(kModelColumns, S.termColumns)));
  EmitCap(Param(S.caps.cup, row - 1, col - 1));
  S.cursorRow = row;
  S.cursorCol = col;
  S.presentVisible = cursorVisible;
  ApplyCursor();
  TtyFlush();
}

void RedrawAll() {
  EnsureInit();
  if (S.fullScreen) S.clearFirst = true;
}

bool TakeResize(int& rows, int& columns) {
  EnsureInit();
  if (gResizePending == 0) return false;
  gResizePending = 0;
  int r = S.rows;
  int c = S.termColumns;
  if (S.capture != nullptr) {
    if (S.testRows > 0) {
      r = S.testRows;
      c = S.testColumns;
    }
  } else if (S.sink == Sink::Terminal) {
    QueryTerminalSize(r, c);
  }
  S.rows = std::clamp(r, 1, kMaxRows);
  S.termColumns = std::max(c, 1);
  if (S.fullScreen) S.clearFirst = true;
  rows = S.rows;
  columns = S.termColumns;
  return true;
}

}  // namespace platform::console
