// Graphic rendition and the cursor: PC attributes become the terminal's
// colours (or reverse video without colours), and the cursor's visibility and
// shape follow what the program asked for.
#include <array>

#include "platform/console_internal.h"

namespace platform::console::detail {

namespace {

std::string SetColour(const std::string& cap, int pc, bool foreground) {
  static constexpr std::array<int, 8> kAnsi{0, 4, 2, 6, 1, 5, 3, 7};
  const int base = kAnsi[pc & 7];
  if (pc < 8) return Param(cap, base);
  if (S.caps.colours >= 16) return Param(cap, base + 8);
  // Eight-colour terminals show the bright foregrounds in bold.
  return foreground ? S.caps.bold + Param(cap, base) : Param(cap, base);
}

// The graphic rendition for a look; in line mode light grey and black are the
// terminal's own colours, so messages read well on any terminal theme.
std::string RenditionFor(int look, bool lineMode) {
  std::string s = S.caps.sgr0;
  if (look == kDefaultLook) return s;
  if (look == kReverseLook) return s + S.caps.rev;
  const int fg = look & 0x0F;
  const int bg = (look >> 4) & 0x07;
  if ((look & 0x80) != 0) s += S.caps.blink;
  if (!lineMode || fg != 7) s += SetColour(S.caps.setaf, fg, true);
  if (!lineMode || bg != 0) s += SetColour(S.caps.setab, bg, false);
  return s;
}

}  // namespace

int LineLook(std::uint8_t attr) {
  if (!S.colour || attr == 0x07) return kDefaultLook;
  return attr;
}

int ScreenLook(std::uint8_t attr) {
  if (S.colour) return attr;
  // Without colours a selection bar would vanish; reverse video keeps it.
  if (((attr >> 4) & 0x07) != 0 && !S.caps.rev.empty()) return kReverseLook;
  return kDefaultLook;
}

void SetLook(int look, bool lineMode) {
  if (look == S.look) return;
  EmitCap(RenditionFor(look, lineMode));
  S.look = look;
}

void DefaultLook() {
  if (S.look != kDefaultLook) {
    EmitCap(S.caps.sgr0);
    S.look = kDefaultLook;
  }
}

void ApplyCursor() {
  if (S.sink != Sink::Terminal) return;
  const bool hidden = S.style == CursorStyle::Hidden || (S.fullScreen && !S.presentVisible);
  if (!hidden) {
    const bool block = S.style == CursorStyle::Block && !S.caps.ss.empty();
    if (block && !S.termBlock) {
      EmitCap(Param(S.caps.ss, 2));
      S.termBlock = true;
    } else if (!block && S.termBlock) {
      EmitCap(Param(S.caps.ss, 0));  // the user's own cursor shape
      S.termBlock = false;
    }
  }
  if (hidden && !S.termHidden && !S.caps.civis.empty()) {
    EmitCap(S.caps.civis);
    S.termHidden = true;
  } else if (!hidden && S.termHidden) {
    EmitCap(S.caps.cnorm);
    S.termHidden = false;
  }
  PrepareSignalState();
}

}  // namespace platform::console::detail

namespace platform::console {

void SetCursorStyle(CursorStyle style) {
  detail::EnsureInit();
  detail::S.style = style;
  detail::ApplyCursor();
  if (!detail::S.fullScreen) TtyFlush();
}

}  // namespace platform::console
