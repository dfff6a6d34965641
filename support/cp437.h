// Code page 437 and UTF-8 for what a person reads: valid UTF-8 passes
// through, every other byte is shown as its code page 437 character.
#pragma once

#include <string>
#include <string_view>

namespace xConvert {

// The glyph of a code page 437 byte (0 shows as a blank, 1..31 and 127 as
// their PC glyphs).
char32_t Cp437ToUnicode(unsigned char c);
// The code page 437 byte for a character, or -1 when the code page has none.
int UnicodeToCp437(char32_t ch);

// The display character at text[i] and the bytes it takes (0 at the end):
// a valid UTF-8 sequence of a printable character, or one byte as its code
// page 437 glyph.
std::size_t DecodeDisplayChar(std::string_view text, std::size_t i, char32_t& ch);
// Splits text into display characters: each valid UTF-8 multi-byte sequence
// is one character, every other byte is its code page 437 glyph. Control
// bytes 7, 8, 10 and 13 are returned as themselves when keepControls is set.
std::u32string DecodeDisplayText(std::string_view text, bool keepControls = false);
// One character of DecodeDisplayText at text[i] (i < text.size()) and the
// bytes it takes, for a writer that walks the text without a copy.
inline std::size_t NextDisplayChar(std::string_view text, std::size_t i, char32_t& ch, bool keepControls) {
  const auto b = static_cast<unsigned char>(text[i]);
  if ((b >= 0x20 && b < 0x7F) || (keepControls && (b == 7 || b == 8 || b == 10 || b == 13))) {
    ch = b;   // printable ASCII is its own glyph
    return 1;
  }
  return DecodeDisplayChar(text, i, ch);
}
// Text for a log file, the error file or the printer: display characters in UTF-8;
// CR, LF, TAB and FF stay as they are.
std::string ToDisplayUtf8(std::string_view text);

}  // namespace xConvert
