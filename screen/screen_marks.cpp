// The highlight marks of message texts, read in one place for both writers:
// "&" inverse, "$" highlight, "%" normal, "#" highlight for one character.
#include "screen/screen_internal.h"

namespace xCrt::detail {

MarkedText InterpretMarks(std::u32string_view text, int fg, int bg, int hiFg, bool doubledMarkPrints) {
  MarkedText out;
  ColourNumbers current{fg, bg};
  const ColourNumbers normal{fg, bg};
  bool oneShot = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    const bool mark = c == U'&' || c == U'$' || c == U'%' || c == U'#';
    // A doubled mark prints itself; its first half has switched already.
    if (mark && !(doubledMarkPrints && i > 0 && text[i - 1] == c)) {
      switch (c) {
        case U'&': current = {bg, fg}; break;
        case U'$': current = {hiFg, bg}; break;
        case U'%': current = normal; break;
        default:
          current = {hiFg, bg};
          oneShot = true;
          break;
      }
      continue;
    }
    out.chars += c;
    out.colours.push_back(current);
    if (oneShot) {
      current = normal;
      oneShot = false;
    }
  }
  out.end = current;
  return out;
}

}  // namespace xCrt::detail
