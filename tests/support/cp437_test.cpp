// Tests of the display conversion: the code page 437 glyph table, decoding
// of text that mixes code page 437 and UTF-8, and the UTF-8 output form.
#include "support/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/utf8.h"

namespace {

using namespace xConvert;

std::u32string Decode(std::string_view s, bool keep = false) {
  return DecodeDisplayText(s, keep);
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t len = platform::utf8::SequenceLength(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

TEST(Cp437Table, GlyphsOfNotableCodes) {
  const std::pair<int, char32_t> rows[] = {
      {0x00, U' '},  {0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'}, {0x07, U'•'},
      {0x08, U'◘'},  {0x09, U'○'}, {0x0A, U'◙'}, {0x0D, U'♪'}, {0x1A, U'→'},
      {0x1B, U'←'},  {0x1F, U'▼'}, {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x81, U'ü'},
      {0x84, U'ä'},  {0x8E, U'Ä'}, {0x94, U'ö'}, {0x99, U'Ö'}, {0x9A, U'Ü'},
      {0x9E, U'₧'},  {0xB0, U'░'}, {0xB3, U'│'}, {0xC4, U'─'}, {0xC9, U'╔'},
      {0xDB, U'█'},  {0xE1, U'ß'}, {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'},
      {0xFB, U'√'},  {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& [byte, glyph] : rows) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(Cp437ToUnicode(static_cast<unsigned char>(byte)), glyph);
  }
  // Printable ASCII maps to itself. The range stops before 0x7F, which has the glyph ⌂.
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(Cp437ToUnicode(static_cast<unsigned char>(b)), char32_t(b));
}

TEST(Cp437Table, EveryByteHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char32_t glyph = Cp437ToUnicode(static_cast<unsigned char>(b));
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph used twice";
    EXPECT_GE(glyph, char32_t{0x20}) << "a control code would reach the terminal";
    if (b >= 0x80) {
      EXPECT_EQ(UnicodeToCp437(glyph), b);
    }
  }
  EXPECT_EQ(UnicodeToCp437(U'a'), 'a');
  EXPECT_EQ(UnicodeToCp437(U'\r'), 13);
  EXPECT_EQ(UnicodeToCp437(U'\u03C0'), 0xE3);   // pi
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'中'), -1);
}

// A well-formed UTF-8 sequence becomes one character. Otherwise a single byte is shown as its code
// page 437 glyph and decoding goes on with the next byte, so F4 90 80 80 gives four glyphs.
TEST(DecodeDisplayText, MixedText) {
  // Some literals are split because a hex escape takes in every hex digit that follows: without
  // the gap, the e after \xE1 would become part of the number.
  const struct {
    const char* text;
    std::u32string chars;
  } rows[] = {
      {"\x81/ü", U"ü/ü"},                       // code page 437 and UTF-8 ü alike
      {"Gr\x94\xE1" "e", U"Größe"},
      {"Größe", U"Größe"},
      {"a€b", U"a€b"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xC3", U"├"},                            // truncated at the end
      {"\xC3" "A", U"├A"},                       // lead byte without continuation
      {"\xE2\x82", U"Γé"},                       // three-byte sequence cut short
      {"\xC0\xAF", U"└»"},                       // overlong
      {"\xED\xA0\x80", U"φáÇ"},                  // surrogate
      {"\xF4\x90\x80\x80", U"⌠ÉÇÇ"},             // above U+10FFFF
      {"\xC2\x85", U"┬à"},                       // C1 control: bytes as glyphs
      {"\xBC\xC3\xBC", U"╝ü"},                   // stray continuation, then UTF-8
      {"\xCD\xBB", U"\u037B"},                   // valid UTF-8 wins over "═╗"
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(Decode(r.text), r.chars);
  }
  // The explicit length carries the zero byte, at which a plain C string would end. It decodes to
  // a blank.
  EXPECT_EQ(Decode(std::string_view("a\0b", 3)), U"a b");
}

TEST(DecodeDisplayText, ControlBytes) {
  const std::string_view text("\a\b\t\n\r\x1B", 6);
  EXPECT_EQ(Decode(text), U"•◘○◙♪←");
  // Keeping control codes covers only bell, backspace, line feed and carriage return here. Tab and
  // escape still turn into glyphs.
  EXPECT_EQ(Decode(text, true), U"\a\b○\n\r←");
}

TEST(ToDisplayUtf8, LineEndsAndTabsStay) {
  EXPECT_EQ(ToDisplayUtf8("Gr\x94\xE1" "e\r\n\tx\f"), "Größe\r\n\tx\f");
  EXPECT_EQ(ToDisplayUtf8("Größe \x81"), "Größe ü");
  // Unlike DecodeDisplayText with its keep flag, this conversion turns bell and backspace into
  // glyphs, while tab and form feed stay as they are.
  EXPECT_EQ(ToDisplayUtf8("\a\b\x1A"), "•◘→");
  EXPECT_EQ(ToDisplayUtf8(std::string_view("\0", 1)), " ");
  EXPECT_EQ(ToDisplayUtf8("\xB3x\xB3\xDB"), "│x│█");
  EXPECT_EQ(ToDisplayUtf8(""), "");
}

TEST(ToDisplayUtf8, AnyBytesGiveValidUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The samples cut sequences short at the end, at the start and before a letter. In all itself
  // the bytes only ascend, so no lead byte is followed by a continuation byte.
  const std::string samples[] = {all, all + "\xC3", "\xE2\x82" + all, "\xF0\x9F\x98" "A"};
  for (const auto& s : samples) {
    const std::string out = ToDisplayUtf8(s);
    EXPECT_TRUE(IsValidUtf8(out));
    // Every display character comes out as exactly one UTF-8 character.
    EXPECT_EQ(DecodeDisplayText(out).size(), DecodeDisplayText(s).size());
  }
}

}  // namespace
