// The screen save stack, the cursor shape with its single last-push slot, the
// title line and the batch progress bar.
#include "screen/scrstack.h"

#include <algorithm>
#include <new>
#include <vector>

#include "screen/screen.h"
#include "support/xerror.h"

namespace xScr {

namespace {

struct ScreenSaveEntry {
  std::vector<xCrt::Cell> cells;
  int x = 1;
  int y = 1;
  xCrt::Rect window;
  std::uint8_t attr = 7;
  int sizeGeneration = 0;
};

struct Stack {
  std::vector<ScreenSaveEntry> entries;
  CursorShape current;    // as set by SetCursorShape
  CursorShape onScreen;   // what the screen shows (HideCursor leaves current alone)
  CursorShape lastPush;   // one slot for all entries
};

Stack T;

void Show(CursorShape shape) {
  T.onScreen = shape;
  platform::console::SetCursorStyle(CursorStyleFor(shape));
}

}  // namespace

void InitScreenStack() { T = Stack{}; }

void ScreenPush() {
  if (static_cast<int>(T.entries.size()) >= kMaxScreens) xError::XError(xError::kScr, "Scrmax erreicht");
  try {
    ScreenSaveEntry e;
    e.window = xCrt::ConsoleWindow();
    e.attr = xCrt::CurrentAttribute();
    e.x = xCrt::WhereX();
    e.y = xCrt::WhereY();
    e.cells = xCrt::Cells();
    e.sizeGeneration = xCrt::SizeGeneration();
    T.entries.push_back(std::move(e));
  } catch (const std::bad_alloc&) {
    xError::XError(xError::kScr, "Freeze zuwenig Speicher ");
  }
  T.lastPush = T.onScreen;
}

void ScreenPop() {
  if (T.entries.empty()) return;
  SetCursorShape(T.lastPush.start, T.lastPush.end);
  const ScreenSaveEntry e = std::move(T.entries.back());
  T.entries.pop_back();
  xCrt::SetCells(e.cells);
  // The screen may have changed size since: the window is cut to it.
  const int rows = xCrt::ScreenRows();
  xCrt::SetConsoleWindow(e.window.left, std::min(e.window.top, rows), e.window.right, std::min(e.window.bottom, rows));
  xCrt::PlaceCursor(e.x, e.y);
  xCrt::SetAttribute(e.attr);
  // Saved at another size, the cells are only partly right: the views still
  // on the screen draw themselves again.
  if (e.sizeGeneration != xCrt::SizeGeneration()) {
    const xCrt::Rect window = xCrt::ConsoleWindow();
    const int x = xCrt::WhereX(), y = xCrt::WhereY();
    const std::uint8_t attr = xCrt::CurrentAttribute();
    xCrt::RepaintAll();
    xCrt::SetConsoleWindow(window.left, window.top, window.right, window.bottom);
    xCrt::PlaceCursor(x, y);
    xCrt::SetAttribute(attr);
  }
}

int StackDepth() { return static_cast<int>(T.entries.size()); }

CursorShape GetCursorShape() { return T.onScreen; }

void SetCursorShape(std::uint8_t start, std::uint8_t end) {
  T.current = CursorShape{start, end};
  Show(T.current);
}

void HideCursor() { Show(kHiddenShape); }

void ShowCursor() { Show(T.current); }

platform::console::CursorStyle CursorStyleFor(CursorShape shape) {
  using platform::console::CursorStyle;
  // The PC hides the cursor for a start line past the end line or with bit 5 set.
  if ((shape.start & 0x20) != 0 || shape.start > shape.end) return CursorStyle::Hidden;
  return shape.end - shape.start >= 3 ? CursorStyle::Block : CursorStyle::Underline;
}

std::string BuildTitleLine(std::string_view name, std::string_view version, std::string_view years) {
  // Built by appending: GCC 12 warns falsely about an overlap in " " + string.
  std::string head(1, ' ');
  head += name;
  head += ' ';
  head += version;
  head += std::string(20, ' ');
  const std::string yearField = std::string(years) + std::string(11, ' ');
  return head.substr(0, 21) + "Ein Editor f\x81r INI-Dateien " + yearField.substr(0, 11) + "Autor: QUENDAL-Team" + "  ";
}

void ProgressBar(int column, int row, std::int32_t done, std::int32_t total, int width, unsigned char ch,
                 int action) {
  int count = 0;
  if (action == 2) {
    count = width;
  } else if (action == 0) {
    // 64 bits: done x 100 overflows 32 bits for files beyond 21 MB. An empty
    // total has no filled part, and the bar never grows past its width.
    if (total <= 0) return;
    const std::int64_t percent = static_cast<std::int64_t>(done) * 100 / total;
    count = static_cast<int>(std::clamp<std::int64_t>(percent * width / 100, 0, std::max(width, 0)));
  } else {
    return;
  }
  if (count <= 0) return;
  xCrt::DrawTextAt(column, row, std::string(static_cast<std::size_t>(count), static_cast<char>(ch)));
}

}  // namespace xScr
