// Decorations: the desktop pattern, the top and bottom status lines and
// drop shadows.
#include <algorithm>
#include <tuple>

#include "screen/screen_internal.h"
#include "support/cp437.h"

namespace xCrt {

using namespace detail;

namespace {

std::u32string CutTo80(std::string_view text) {
  std::u32string s = xConvert::DecodeDisplayText(text);
  if (s.size() > 80) s.resize(80);
  return s;
}

std::uint8_t AttrOf(int col, int row) {
  const Cell* cell = CellAt(col, row);
  return cell != nullptr ? cell->attr : 0;
}

void SetAttrOf(int col, int row, std::uint8_t attr) {
  if (Cell* cell = CellAt(col, row)) cell->attr = attr;
}

}  // namespace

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

}  // namespace xCrt
