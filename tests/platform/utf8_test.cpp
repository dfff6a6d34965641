// Tests of the UTF-8 codec: which byte strings are sequences, what a cut-off
// sequence is, the split into characters, and the encoding of code points.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace utf8 = platform::utf8;

TEST(Utf8Codec, SequencesAndWhatIsNotOne) {
  const struct {
    std::string_view bytes;
    std::size_t length;      // SequenceLength at 0
    bool incomplete;         // IsIncomplete at 0
    char32_t value;          // Decode of the sequence, when it is one
  } rows[] = {
      {"A", 1, false, U'A'},
      {"\xC3\xBC", 2, false, U'ü'},
      {"\xE2\x82\xAC", 3, false, U'€'},
      {"\xE4\xB8\xAD", 3, false, U'中'},
      {"\xF0\x9F\x98\x80", 4, false, char32_t{0x1F600}},
      {"\xC3", 0, true, 0},                    // cut short at the end
      {"\xE2\x82", 0, true, 0},
      {"\xF0\x9F\x98", 0, true, 0},
      {"\xC3" "A", 0, false, 0},               // lead byte without continuation
      {"\xC0\xAF", 0, false, 0},               // overlong two-byte form
      {"\xE0\x80\x80", 0, false, 0},           // overlong three-byte form
      {"\xE0\x80", 0, false, 0},               // a cut overlong form can never complete
      {"\xED\xA0\x80", 0, false, 0},           // surrogate
      {"\xF4\x90\x80\x80", 0, false, 0},       // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, false, 0},
      {"\xBC", 0, false, 0},                   // stray continuation byte
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.bytes)));
    EXPECT_EQ(utf8::SequenceLength(r.bytes, 0), r.length);
    EXPECT_EQ(utf8::IsIncomplete(r.bytes, 0), r.incomplete);
    if (r.length > 0) {
      EXPECT_EQ(utf8::Decode(r.bytes, 0, r.length), r.value);
    }
    EXPECT_EQ(utf8::CharLength(r.bytes, 0), r.length == 0 ? 1u : r.length);
  }
  EXPECT_EQ(utf8::SequenceLength("ab", 2), 0u);
  EXPECT_EQ(utf8::CharLength("ab", 2), 0u);
}

TEST(Utf8Codec, SplitsMixedTextIntoCharacters) {
  // UTF-8 sequences whole, every other byte alone.
  const std::string text = "a\xC3\xBC\x81\xE2\x82\xAC\xC3" "b\xE4\xB8\xAD";
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < text.size(); i += utf8::CharLength(text, i))
    parts.push_back(text.substr(i, utf8::CharLength(text, i)));
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "\xC3\xBC", "\x81", "\xE2\x82\xAC", "\xC3", "b", "\xE4\xB8\xAD"}));
  EXPECT_EQ(utf8::LastCharStart(text), text.size() - 3);
  EXPECT_EQ(utf8::LastCharStart("ab\xC3"), 2u);
  EXPECT_EQ(utf8::LastCharStart(""), 0u);
}

TEST(Utf8Codec, Encodings) {
  const std::pair<char32_t, const char*> rows[] = {
      {U'A', "A"},
      {U'ü', "\xC3\xBC"},
      {U'─', "\xE2\x94\x80"},
      {char32_t{0x1F600}, "\xF0\x9F\x98\x80"},
      {char32_t{0xD800}, "\xEF\xBF\xBD"},    // surrogate: replacement character
      {char32_t{0x110000}, "\xEF\xBF\xBD"},
  };
  for (const auto& [ch, bytes] : rows) {
    SCOPED_TRACE(static_cast<unsigned>(ch));
    std::string out = "x";
    utf8::Append(out, ch);
    EXPECT_EQ(out, std::string("x") + bytes);
    if (ch < 0xD800 || (ch > 0xDFFF && ch <= 0x10FFFF)) {
      EXPECT_EQ(utf8::SequenceLength(out, 1), out.size() - 1);
      EXPECT_EQ(utf8::Decode(out, 1, out.size() - 1), ch);
    }
  }
}

}  // namespace
