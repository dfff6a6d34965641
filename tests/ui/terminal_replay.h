// Rebuilds the cells of the full-screen frames from a captured terminal
// stream, so a test can look at every screen the user saw while waiting for a
// key. Expects the plain ANSI sequences the console uses when TERM is unset.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/utf8.h"
#include "support/cp437.h"

namespace replay {

struct Cell {
  char32_t ch = U' ';
  std::uint8_t attr = 0x07;
};

struct Frame {
  int rows = 25;
  std::vector<Cell> cells;

  const Cell& At(int col, int row) const { return cells[static_cast<std::size_t>(row - 1) * 80 + (col - 1)]; }
  // Columns c1..c2 of a row as UTF-8.
  std::string Text(int row, int c1 = 1, int c2 = 80) const {
    std::string out;
    for (int c = c1; c <= c2; ++c) platform::utf8::Append(out, At(c, row).ch);
    return out;
  }
  // The whole frame, one line per row without trailing blanks (as xCrt::DumpScreen).
  std::string Dump() const {
    std::string out;
    for (int r = 1; r <= rows; ++r) {
      std::string line = Text(r);
      line.erase(line.find_last_not_of(' ') + 1);
      out += line + '\n';
    }
    return out;
  }
};

namespace detail {

// ANSI colour index to PC colour number; the mapping is its own inverse.
inline int PcColour(int ansi) {
  static constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kMap[ansi & 7];
}

inline void ApplySgr(const std::string& params, std::uint8_t& attr) {
  if (params.empty()) {
    attr = 0x07;
    return;
  }
  std::size_t pos = 0;
  while (pos <= params.size()) {
    const std::size_t end = params.find(';', pos);
    const int p = std::stoi(params.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    if (p == 0) fg = 7, bg = 0;
    else if (p >= 30 && p <= 37) fg = PcColour(p - 30);
    else if (p >= 90 && p <= 97) fg = PcColour(p - 90) + 8;
    else if (p >= 40 && p <= 47) bg = PcColour(p - 40);
    else if (p >= 100 && p <= 107) bg = PcColour(p - 100);
    attr = static_cast<std::uint8_t>((attr & 0x80) | fg | (bg << 4));
    if (p == 5) attr |= 0x80;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
}

inline bool SameCells(const Frame& a, const Frame& b) {
  for (std::size_t i = 0; i < a.cells.size(); ++i)
    if (a.cells[i].ch != b.cells[i].ch || a.cells[i].attr != b.cells[i].attr) return false;
  return a.cells.size() == b.cells.size();
}

}  // namespace detail

// Every distinct screen shown in the alternate screen, in order. A frame ends
// where the console parks the cursor after drawing: a cursor move that is not
// followed by drawing.
inline std::vector<Frame> FullScreenFrames(const std::string& out, int rows = 25) {
  std::vector<Frame> frames;
  Frame grid;
  grid.rows = rows;
  grid.cells.assign(static_cast<std::size_t>(rows) * 80, Cell{});
  bool full = false;
  bool parked = false;
  int row = 1, col = 1;
  std::uint8_t attr = 0x07;
  auto snapshot = [&] {
    if (full && (frames.empty() || !detail::SameCells(frames.back(), grid))) frames.push_back(grid);
  };
  std::size_t i = 0;
  while (i < out.size()) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (b == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
      const std::string params = out.substr(i + 2, j - i - 2);
      const char final = j < out.size() ? out[j] : '\0';
      i = j + 1;
      if (final == 'm') {
        detail::ApplySgr(params, attr);
        continue;
      }
      if (final == 'J') {  // part of the clear that opens the alternate screen
        for (Cell& c : grid.cells) c = Cell{};
        parked = false;
        continue;
      }
      if (parked) snapshot();
      parked = false;
      if (final == 'H') {
        const std::size_t semi = params.find(';');
        row = params.empty() ? 1 : std::stoi(params.substr(0, semi));
        col = semi == std::string::npos ? 1 : std::stoi(params.substr(semi + 1));
        parked = true;
      } else if (params == "?1049" && final == 'h') {
        full = true;
      } else if (params == "?1049" && final == 'l') {
        full = false;
      }
      continue;
    }
    const std::size_t len = platform::utf8::CharLength(out, i);
    const std::u32string ch = xConvert::DecodeDisplayText(out.substr(i, len));
    i += len;
    if (b < 0x20) continue;
    parked = false;
    if (full && row >= 1 && row <= rows && col >= 1 && col <= 80 && !ch.empty())
      grid.cells[static_cast<std::size_t>(row - 1) * 80 + (col - 1)] = Cell{ch[0], attr};
    ++col;
  }
  if (parked) snapshot();
  return frames;
}

}  // namespace replay
