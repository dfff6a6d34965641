// Code page 437 and UTF-8 for what a person reads: valid UTF-8 passes
// through, every other byte is shown as its code page 437 character.
#pragma once

#include <string>
#include <string_view>

namespace xConvert {

// The glyph of a code page 437 byte (0 shows as a blank, 1..31 and 127 as
// their PC glyphs).
char32_t Cp437ToUnicode(unsigned char c);
// The code page 437 byte for a glyph, or -1 when the code page has none.
int UnicodeToCp437(char32_t ch);

// Splits text into display characters: each valid UTF-8 multi-byte sequence
// is one character, every other byte is its code page 437 glyph. Control
// bytes 7, 8, 10 and 13 are returned as themselves when keepControls is set.
std::u32string DecodeDisplayText(std::string_view text, bool keepControls = false);
// Length of the valid UTF-8 sequence that starts at s[i] (1 for ASCII), or 0
// when none does; overlong forms, surrogates and values above U+10FFFF are
// not valid.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i);
// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t ch);
// Text for a log file, the error file or the printer: display characters in UTF-8;
// CR, LF, TAB and FF stay as they are.
std::string ToDisplayUtf8(std::string_view text);

}  // namespace xConvert
