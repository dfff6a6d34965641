// String and number routines on byte strings (code page 437 inside the program),
// with the German case tables. All routines are pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xConvert {

using Str = std::string;

// Tokens, messages and log lines keep the historic 255-byte limit; lines do not.
constexpr std::size_t kMaxStr = 255;
Str Cut255(std::string_view s);

// Case. For a string that is valid UTF-8 and holds a multi-byte sequence the
// same letters are mapped in their UTF-8 forms and no other byte changes;
// otherwise the code page 437 tables apply.
unsigned char UpCaseChar(unsigned char c);
Str UpperCase(std::string_view s);
Str LowerCase(std::string_view s);
// True when s is valid UTF-8 and holds at least one multi-byte sequence.
bool IsUtf8Text(std::string_view s);

// Blanks (character 32 only; TAB is not a blank).
Str TrimRight(std::string_view s);
Str TrimLeft(std::string_view s);   // an all-blank string comes back unchanged
Str TrimBoth(std::string_view s);   // TrimLeft(TrimRight(s))
Str RepeatChar(int n, char c);     // 0 to 255 copies

// Characters and texts.
Str RemoveChar(std::string_view s, char c);
int CountChar(std::string_view s, char c);
// The searches below fold the search text in the encoding of s, and in UTF-8
// text they find only whole characters. Counts are not cut to 8 bits.
int CountText(std::string_view search, std::string_view s);   // ignores case, non-overlapping
// Where the first occurrence of search stands in s, ignoring case; npos for none.
std::size_t FindText(std::string_view search, std::string_view s);
// Replace occurrences ignoring case; limit 0 = all. maxLen cuts the result
// (pass std::string::npos for lines, which have no limit). Returns the count.
int ReplaceText(Str& s, std::size_t maxLen, std::string_view search,
                std::string_view replacement, int limit);
// Replace occurrences of the upper-cased search text in s as stored.
int ReplaceTextExact(Str& s, std::size_t maxLen, std::string_view search,
                     std::string_view replacement, int limit);

// ReplaceText, or with exact ReplaceTextExact, of one search text in line
// after line, with no length limit: the search text is folded once, and the
// buffers are kept from line to line.
class LineReplacer {
 public:
  LineReplacer(std::string_view search, std::string_view replacement, bool exact);
  // The count of replacements in line (limit 0 = all). Only when it is not 0
  // does out receive the changed line.
  int Replace(std::string_view line, Str& out, int limit = 0);

 private:
  Str cp437Needle_;   // the search text folded for either encoding of a line
  Str utf8Needle_;
  Str replacement_;
  bool exact_;
  bool asciiSearch_;
  Str shadow_;        // the folded line
};

// Numbers.
Str LongToStr(std::int32_t n, int width);
Str ZeroPad2(unsigned n);
Str HexText(std::uint32_t n);
std::int16_t StrToInt(std::string_view s);
std::int32_t StrToLong(std::string_view s);

}  // namespace xConvert
