// The highlight marks of message texts, read in one place for both writers:
// "&" inverse, "$" highlight, "%" normal, "#" highlight for one character.
#include "screen/screen_internal.h"

namespace xCrt::detail {

MarkedText InterpretMarks(std::u32string_view text, int fg, int bg, int hiFg, bool doubledMarkPrints) {
  MarkedText out;
  MarkReader reader(fg, bg, hiFg, doubledMarkPrints);
  ColourNumbers shown;
  for (const char32_t c : text) {
    if (!reader.Take(c, shown)) continue;
    out.chars += c;
    out.colours.push_back(shown);
  }
  out.end = reader.current;
  return out;
}

}  // namespace xCrt::detail
