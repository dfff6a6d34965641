// Full screen and repaint: the model on the terminal's alternate screen, a
// change of the terminal's size, and the views that draw themselves again.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "screen/screen_internal.h"

namespace xCrt {

using namespace detail;

namespace {

// What redraws a full-screen view after a change of size, oldest first.
struct RepaintEntry {
  std::size_t id;
  std::function<void()> repaint;
};
std::vector<RepaintEntry> gRepaints;
std::size_t gNextRepaintId = 1;

}  // namespace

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
  M.compact.assign(static_cast<std::size_t>(rows), Model::CompactRow{.on = false});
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

}  // namespace xCrt
