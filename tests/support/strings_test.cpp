// Tests of the string and number routines: the case tables in code page 437
// and UTF-8, the case-insensitive search and replace, keys and numbers.
// UTF-8 inputs are written as plain literals (the source is UTF-8); code
// page 437 inputs as escapes.
#include "support/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace xConvert;
constexpr auto kNoLimit = std::string::npos;

// Byte values as a readable trace for failures with non-ASCII text.
std::string Hex(std::string_view s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// ---- Case tables -----------------------------------------------------------

TEST(CaseTables, UpperCaseCp437EveryByte) {
  std::map<int, int> changed = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                                {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
  for (int c = 'a'; c <= 'z'; ++c) changed[c] = c - 32;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const int expected = changed.count(b) ? changed[b] : b;
    EXPECT_EQ(UpCaseChar(static_cast<unsigned char>(b)), expected);
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(UpperCase(one), std::string(1, static_cast<char>(expected)));
  }
}

TEST(CaseTables, LowerCaseCp437EveryByte) {
  std::map<int, int> changed = {{0x8E, 0x84}, {0x99, 0x94}, {0x9A, 0x81}};
  for (int c = 'A'; c <= 'Z'; ++c) changed[c] = c + 32;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const int expected = changed.count(b) ? changed[b] : b;
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(LowerCase(one), std::string(1, static_cast<char>(expected)));
  }
}

struct CaseRow {
  const char* in;
  const char* upper;
  const char* lower;
};

TEST(CaseTables, TextInBothEncodings) {
  const CaseRow rows[] = {
      // code page 437: ö up, ß stays; É stays a capital when lowered
      {"Gr\x94\xE1" "e", "GR\x99\xE1" "E", "gr\x94\xE1" "e"},
      {"\x8E\x99\x9A\x90\x8F\x80\x92\xA5", "\x8E\x99\x9A\x90\x8F\x80\x92\xA5",
       "\x84\x94\x81\x90\x8F\x80\x92\xA5"},
      // UTF-8: the same letters in their UTF-8 forms
      {"Grüße", "GRÜßE", "grüße"},
      {"ü é ä å ç æ ö ñ", "Ü É Ä Å Ç Æ Ö Ñ", "ü é ä å ç æ ö ñ"},
      {"ÄÖÜ ÉÅÇÆÑ", "ÄÖÜ ÉÅÇÆÑ", "äöü ÉÅÇÆÑ"},
      // other UTF-8 letters and symbols stay as they are
      {"ÿ ø ß € Ж x", "ÿ ø ß € Ж X", "ÿ ø ß € Ж x"},
      // C3 A4 (ä) must not go through the code page table (A4 is ñ there)
      {"\xC3\xA4", "\xC3\x84", "\xC3\xA4"},
      // invalid UTF-8 (a code page 437 ü beside a UTF-8 ü): code page tables
      {"\x81 ü", "\x9A \xC3\xBC", "\x81 \xC3\xBC"},
      {"", "", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(Hex(r.in));
    EXPECT_EQ(Hex(UpperCase(r.in)), Hex(r.upper));
    EXPECT_EQ(Hex(LowerCase(r.in)), Hex(r.lower));
  }
}

TEST(CaseTables, Utf8Detection) {
  const std::pair<const char*, bool> rows[] = {
      {"", false},
      {"plain ascii", false},
      {"\x81", false},               // code page 437 ü
      {"ü", true},
      {"a€b", true},                 // three-byte sequence
      {"\xF0\x9F\x98\x80", true},    // four-byte sequence
      {"\xC3", false},               // truncated
      {"\xC0\xAF", false},           // overlong
      {"\xE0\x80\xAF", false},       // overlong
      {"\xED\xA0\x80", false},       // surrogate
      {"\xF4\x90\x80\x80", false},   // above U+10FFFF
      {"ü\x81", false},              // valid part followed by a stray byte
  };
  for (const auto& [text, utf8] : rows) {
    SCOPED_TRACE(Hex(text));
    EXPECT_EQ(IsUtf8Text(text), utf8);
  }
}

// ---- Blanks ----------------------------------------------------------------

TEST(Blanks, TrimRoutines) {
  const struct {
    const char* in;
    const char* right;
    const char* left;
    const char* both;
  } rows[] = {
      {"   ", "", "   ", ""},
      {"", "", "", ""},
      {"  ab c  ", "  ab c", "ab c  ", "ab c"},
      {"\tab\t", "\tab\t", "\tab\t", "\tab\t"},  // TAB is not a blank
      {"x", "x", "x", "x"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(TrimRight(r.in), r.right);
    EXPECT_EQ(TrimLeft(r.in), r.left);
    EXPECT_EQ(TrimBoth(r.in), r.both);
  }
}

TEST(Blanks, Repeat) {
  EXPECT_EQ(RepeatChar(3, '-'), "---");
  EXPECT_EQ(RepeatChar(0, '-'), "");
  EXPECT_EQ(RepeatChar(-4, '-'), "");
  EXPECT_EQ(RepeatChar(300, '='), std::string(255, '='));
}

TEST(Blanks, Cut255) {
  EXPECT_EQ(Cut255(std::string(300, 'x')), std::string(255, 'x'));
  EXPECT_EQ(Cut255("short"), "short");
}

// ---- Characters ------------------------------------------------------------

TEST(Characters, RemoveCount) {
  EXPECT_EQ(RemoveChar("\"a b\"", '"'), "a b");
  EXPECT_EQ(RemoveChar("", '"'), "");
  EXPECT_EQ(CountChar("a=b=c", '='), 2);
  EXPECT_EQ(CountChar("abc", '='), 0);
  // Lines have no limit, so neither has the count.
  EXPECT_EQ(CountChar(std::string(300, ','), ','), 300);
}

// ---- CountText -------------------------------------------------------------

TEST(CountText, NonOverlappingIgnoringCaseAndTheFirstHit) {
  constexpr std::size_t kNone = std::string::npos;
  const struct {
    const char* search;
    const char* s;
    int count;
    std::size_t first;   // FindText
  } rows[] = {
      {"ab", "ab-x-AB", 2, 0},
      {"ab", "x-abAB", 2, 2},
      {"A", "aaa", 3, 0},
      {"AA", "AAAA", 2, 0},
      {"AA", "AAA", 1, 0},
      {"xyz", "abc", 0, kNone},
      {"", "abc", 0, kNone},
      {"abcd", "abc", 0, kNone},
      {"\x81", "\x9A\x81 u", 2, 0},             // code page 437 ü and Ü
      {"über", "Über ÜBER über", 3, 0},         // UTF-8
      {"ber", "Über", 1, 2},                    // a byte position
      {"ü", "\x81 ü", 1, 2},                    // literal UTF-8 ü on a mixed line
      {"\xBC", "ü", 0, kNone},                      // never inside a UTF-8 character
      {"\xC3", "ä", 0, kNone},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(Hex(r.search) + "in " + Hex(r.s));
    EXPECT_EQ(CountText(r.search, r.s), r.count);
    EXPECT_EQ(FindText(r.search, r.s), r.first);
  }
  EXPECT_EQ(CountText("a", std::string(400, 'A')), 400);
}

// ---- ReplaceText and ReplaceTextExact -------------------------------------

struct ReplaceRow {
  const char* s;
  std::size_t maxLen;
  const char* search;
  const char* replacement;
  int limit;
  const char* expected;
  int count;
};

void CheckReplace(const ReplaceRow& r, bool exact) {
  SCOPED_TRACE(std::string(r.s) + " / " + r.search + " -> " + r.replacement);
  std::string s = r.s;
  const int n = exact ? ReplaceTextExact(s, r.maxLen, r.search, r.replacement, r.limit)
                      : ReplaceText(s, r.maxLen, r.search, r.replacement, r.limit);
  EXPECT_EQ(s, r.expected);
  EXPECT_EQ(n, r.count);
  if (r.maxLen != kNoLimit) return;
  // The line by line form must agree, and leave its output alone without a hit.
  LineReplacer replacer(r.search, r.replacement, exact);
  std::string out = "untouched";
  EXPECT_EQ(replacer.Replace(r.s, out, r.limit), r.count);
  EXPECT_EQ(out, r.count == 0 ? "untouched" : r.expected);
}

TEST(ReplaceText, Cases) {
  const ReplaceRow rows[] = {
      {"a-A-a", kNoLimit, "a", "x", 0, "x-x-x", 3},
      {"a-A-a", kNoLimit, "a", "x", 2, "x-x-a", 2},
      {"abcabc", 5, "b", "BBB", 0, "aBBBc", 1},              // cut at the maximum
      {"d;d;d", kNoLimit, "d", "D", 0, "D;D;D", 3},          // own capital: once each
      {"aa", kNoLimit, "a", "aa", 0, "aaaa", 2},             // inserted text not searched
      {"C:\\DOS;c:\\dos", kNoLimit, "DOS", "DOS;C:\\WIN", 0,
       "C:\\DOS;C:\\WIN;c:\\DOS;C:\\WIN", 2},
      {"AAAA", kNoLimit, "AA", "", 0, "", 2},
      {"KEY=HIMEM,SMARTDRV,MOUSE", kNoLimit, ",SMARTDRV", "", 0, "KEY=HIMEM,MOUSE", 1},
      {"PATH=C:\\DOS;C:\\UTIL", kNoLimit, "dos", "WIN", 0, "PATH=C:\\WIN;C:\\UTIL", 1},
      {"PATH=C:\\DOS;c:\\dos\\util", kNoLimit, "c:\\dos", "C:\\WIN", 0,
       "PATH=C:\\WIN;C:\\WIN\\util", 2},
      {"abc", kNoLimit, "", "x", 0, "abc", 0},
      {"abc", kNoLimit, "x", "y", 0, "abc", 0},
      {"Gr\x94\xE1" "e gr\x99\xE1" "e", kNoLimit, "GR\x94\xE1" "E", "Ma\xE1", 0,
       "Ma\xE1 Ma\xE1", 2},                                     // code page 437
      {"Größe GRÖßE", kNoLimit, "größe", "Maß", 0, "Maß Maß", 2},  // UTF-8
      {"Ü", kNoLimit, "\x9C", "x", 0, "Ü", 0},                 // would tear a character
      {"\x81 ü", kNoLimit, "ü", "ue", 0, "\x81 ue", 1},        // mixed line, literal hit
  };
  for (const auto& r : rows) CheckReplace(r, false);
}

TEST(ReplaceText, LongLinesAreNotCutOrCountedIn8Bits) {
  std::string s(300, 'a');
  EXPECT_EQ(ReplaceText(s, kNoLimit, "A", "bb", 0), 300);
  EXPECT_EQ(s, std::string(600, 'b'));
  std::string t(300, 'a');
  EXPECT_EQ(ReplaceText(t, kMaxStr, "a", "bb", 0), 128);  // the last one half cut
  EXPECT_EQ(t, std::string(255, 'b'));
}

TEST(ReplaceTextExact, Cases) {
  const ReplaceRow rows[] = {
      {"PATH=C:\\DOS;c:\\dos\\util", kNoLimit, "c:\\dos", "C:\\WIN", 0,
       "PATH=C:\\WIN;c:\\dos\\util", 1},
      {"dos DOS Dos", kNoLimit, "dos", "x", 0, "dos x Dos", 1},
      {"1-1-1", kNoLimit, "1", "2", 0, "2-2-2", 3},             // no letters
      {"1-1-1", kNoLimit, "1", "2", 1, "2-1-1", 1},
      {"DOS", kNoLimit, "dos", "DOS;DOS", 0, "DOS;DOS", 1},     // no rescan of R
      {"AB AB", 4, "ab", "XYZ", 0, "XYZ ", 1},
      {"abc", kNoLimit, "", "x", 0, "abc", 0},
      {"\x9A\x81", kNoLimit, "\x81", "U", 0, "U\x81", 1},       // code page 437
      {"ÜBER über", kNoLimit, "über", "x", 0, "x über", 1},     // UTF-8
      {"Ü", kNoLimit, "\x9C", "x", 0, "Ü", 0},
  };
  for (const auto& r : rows) CheckReplace(r, true);
}

// One replacer over many lines in either encoding, against ReplaceText and
// ReplaceTextExact line by line: its folded search texts and its kept
// buffers must never carry anything from one line to the next.
TEST(LineReplacer, AgreesWithReplaceTextLineAfterLine) {
  const std::string pieces[] = {"a", "A", "b", "-", "\x81", "\x9A", "\x94", "ü", "Ü", "ö",
                                "\xC3", "\x9C", "\xBC"};
  const char* searches[] = {"ab", "A", "-a", "\x81", "\x9A", "ü", "Ü", "\x9C", "b\xC3", "ö-"};
  const char* replacements[] = {"", "x", "\x81ü"};
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i) {
    std::string line;
    for (std::uint32_t k = next(12); k > 0; --k) line += pieces[next(std::size(pieces))];
    lines.push_back(line);
  }
  for (const bool exact : {false, true})
    for (const char* search : searches)
      for (const char* replacement : replacements)
        for (const int limit : {0, 1}) {
          SCOPED_TRACE(Hex(search) + "-> " + Hex(replacement) + (exact ? "exact" : "") +
                       " limit " + std::to_string(limit));
          LineReplacer replacer(search, replacement, exact);
          std::string out;
          for (const std::string& line : lines) {
            std::string expected = line;
            const int count = exact ? ReplaceTextExact(expected, kNoLimit, search, replacement, limit)
                                    : ReplaceText(expected, kNoLimit, search, replacement, limit);
            const std::string before = out;
            ASSERT_EQ(replacer.Replace(line, out, limit), count) << Hex(line);
            ASSERT_EQ(out, count == 0 ? before : expected) << Hex(line);
          }
        }
}

// ---- Numbers ---------------------------------------------------------------

TEST(Numbers, IntegerTexts) {
  EXPECT_EQ(LongToStr(-42, 1), "-42");
  EXPECT_EQ(LongToStr(42, 6), "    42");
  EXPECT_EQ(LongToStr(INT32_MIN, 1), "-2147483648");
  EXPECT_EQ(LongToStr(7, 20), std::string(11, ' ') + "7");  // at most 12 characters
  EXPECT_EQ(ZeroPad2(5), "05");
  EXPECT_EQ(ZeroPad2(0), "00");
  EXPECT_EQ(ZeroPad2(12), "12");
  EXPECT_EQ(ZeroPad2(123), "123");
}

TEST(Numbers, Hex) {
  EXPECT_EQ(HexText(255), "FF");
  EXPECT_EQ(HexText(0xDEADBEEFu), "DEADBEEF");
  EXPECT_EQ(HexText(0), "0");
}

TEST(Numbers, StrToLong) {
  const std::pair<const char*, std::int32_t> rows[] = {
      {"123", 123},
      {" 42", 42},
      {"   -17", -17},
      {"+17", 17},
      {"42a", 0},
      {"42 ", 0},
      {"\t5", 0},
      {"1.5", 0},
      {"", 0},
      {"-", 0},
      {"$", 0},
      {"$1F", 31},
      {"$1f", 31},
      {" $ff", 255},
      {"-$10", -16},
      {"$1G", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", 0},
      {"99999999999999999999", 0},
      {"$FFFFFFFF", -1},
      {"$100000000", 0},
      {"007", 7},
  };
  for (const auto& [text, value] : rows) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StrToLong(text), value);
  }
}

TEST(Numbers, ShortFormsKeepLowBits) {
  EXPECT_EQ(StrToInt("-1234"), -1234);
  EXPECT_EQ(StrToInt("40000"), -25536);
  EXPECT_EQ(StrToInt("$FFFF"), -1);
  EXPECT_EQ(StrToInt("$10005"), 5);
}

}  // namespace
