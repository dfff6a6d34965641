// The marks inside item texts: "~" and its kin colour the part between a
// pair of them; a mark takes no cell, so it widens the cut of the line.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "screen/screen.h"
#include "support/cp437.h"
#include "ui/selectbox_internal.h"

namespace xSBox::detail {
namespace {

// Marks inside item texts; code 2 only widens the cut.
constexpr unsigned char kMarkTilde = '~';
constexpr unsigned char kMarkCaret = '^';
constexpr unsigned char kMarkInverse = 168;
constexpr unsigned char kMarkDegree = 248;
constexpr unsigned char kMarkWide = 2;

// One display character per entry (a UTF-8 sequence or a single byte), so
// that a mark is never part of a sequence.
std::vector<std::string> SplitCells(const std::string& text) {
  std::vector<std::string> cells;
  cells.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t len = platform::utf8::CharLength(text, i);
    cells.push_back(text.substr(i, len));
    i += len;
  }
  return cells;
}

bool IsCell(const std::string& cell, unsigned char c) {
  return cell.size() == 1 && static_cast<unsigned char>(cell[0]) == c;
}

bool IsLineMark(const std::string& cell) {
  return IsCell(cell, kMarkTilde) || IsCell(cell, kMarkCaret) || IsCell(cell, kMarkInverse) ||
         IsCell(cell, kMarkDegree);
}

std::size_t FindCell(const std::vector<std::string>& cells, unsigned char mark, std::size_t from) {
  for (std::size_t i = from; i < cells.size(); ++i)
    if (IsCell(cells[i], mark)) return i;
  return std::string::npos;
}

std::string JoinCells(const std::vector<std::string>& cells, std::size_t from, std::size_t to) {
  std::string s;
  for (std::size_t i = from; i < to && i < cells.size(); ++i) s += cells[i];
  return s;
}

// Of the marks still in the rest of the text, the one that comes last in the
// order 168, ~, ^, 248; 0 when none is left.
unsigned char NextPairMark(const std::vector<std::string>& cells, std::size_t from) {
  for (unsigned char m : {kMarkDegree, kMarkCaret, kMarkTilde, kMarkInverse})
    if (FindCell(cells, m, from) != std::string::npos) return m;
  return 0;
}

ColourPair MarkColours(unsigned char mark, ColourPair normal) {
  switch (mark) {
    case kMarkTilde: return {box.markFg, normal.bg};
    case kMarkInverse: return {normal.bg, normal.fg};
    case kMarkCaret: return box.caret;
    default: return box.degree;
  }
}

}  // namespace

void DrawItemLine(int row, ColourPair colours, const std::vector<std::string>& cells) {
  const auto markAt = std::find_if(cells.begin(), cells.end(), IsLineMark);
  if (markAt == cells.end()) {
    xCrt::PutText(1, row, colours.fg, colours.bg, JoinCells(cells, 0, cells.size()));
    return;
  }
  if (box.plainLines != 0) {
    xCrt::PutText(1, row, colours.fg, colours.bg, JoinCells(cells, 0, cells.size()) + " ");
    return;
  }
  // Each segment is followed by a blank that the next segment overwrites;
  // the marks themselves take no cell.
  int col = 1;
  auto segment = [&](std::size_t from, std::size_t to, ColourPair c) {
    to = std::min(to, cells.size());
    const std::string text = JoinCells(cells, from, to);
    xCrt::PutText(col, row, c.fg, c.bg, text + " ");
    col += xCrt::TextCells(text);
  };
  unsigned char mark = static_cast<unsigned char>((*markAt)[0]);
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = mark ? FindCell(cells, mark, pos) : std::string::npos;
    segment(pos, open, colours);
    if (open == std::string::npos) break;
    const std::size_t close = FindCell(cells, mark, open + 1);
    segment(open + 1, close, MarkColours(mark, colours));
    if (close == std::string::npos) break;
    pos = close + 1;
    mark = NextPairMark(cells, pos);
  }
}

// The item text cut to the line width. Marks take no cell when they are
// interpreted, so they widen the cut; shown as plain text they are ordinary
// characters and the cut stays inside the line.
std::vector<std::string> CutItemText(const Run& r, std::int64_t item) {
  std::vector<std::string> cells = SplitCells((*r.itemText)(static_cast<std::int32_t>(item)));
  int width = r.lineWidth;
  if (box.plainLines == 0) {
    width += static_cast<int>(std::count_if(cells.begin(), cells.end(), [](const std::string& c) {
      return IsLineMark(c) || IsCell(c, kMarkWide);
    }));
  }
  width = std::max(0, width);
  // Characters take the cells of their width.
  int used = 0;
  std::size_t keep = 0;
  for (; keep < cells.size(); ++keep) {
    const int w = xCrt::TextCells(cells[keep]);
    if (used + w > width) break;
    used += w;
  }
  if (keep < cells.size()) {
    cells.resize(keep);
    // A double-width character that no longer fits leaves blanks, not old text.
    if (used < width) cells.push_back(std::string(static_cast<std::size_t>(width - used), ' '));
  }
  return cells;
}

bool LineIsCut(const Run& r, const std::string& text, int column) {
  // Only the cells up to one past the edge are looked at, so a long line costs no more than a short one.
  return xCrt::TextCells(xCrt::SliceCells(text, column, r.lineWidth + 1)) > r.lineWidth;
}

void DrawViewLine(const Run& r, int row, ColourPair colours, const std::string& text, const std::string& hitText) {
  const bool cut = LineIsCut(r, text, r.column);
  // The mark takes the last cell, so the text ends one cell earlier.
  const int shown = cut ? r.lineWidth - 1 : r.lineWidth;
  std::string line = xCrt::SliceCells(text, r.column, shown);
  line.append(static_cast<std::size_t>(std::max(0, shown - xCrt::TextCells(line))), ' ');
  xCrt::PutText(1, row, colours.fg, colours.bg, line);
  if (cut) xCrt::PutText(r.lineWidth, row, r.frame.fg, r.frame.bg, std::string(1, static_cast<char>(kCutMark)));
  if (hitText.empty() || !search.locate) return;
  std::size_t length = 0;
  const std::size_t at = search.locate(text, hitText, length);
  if (at == std::string::npos) return;
  const int start = xCrt::TextCells(std::string_view(text).substr(0, at));
  const int end = start + xCrt::TextCells(std::string_view(text).substr(at, length));
  const int from = std::max(start, r.column);
  const int to = std::min(end, r.column + shown);
  if (from < to) xCrt::PutText(from - r.column + 1, row, box.bar.fg, box.bar.bg, xCrt::SliceCells(text, from, to - from));
}

}  // namespace xSBox::detail
