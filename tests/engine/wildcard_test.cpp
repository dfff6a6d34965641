// The wildcard matcher over a table of patterns, with the default, swapped,
// equal and switched-off wildcard characters, and the case-blind line test.
#include "engine/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/runstate.h"
#include "screen/screen.h"

namespace {

struct MatchCase {
  std::string pattern;
  std::string text;
  bool expected;
  bool faulty = false;
};

void CheckTable(const std::vector<MatchCase>& cases, char oneChar, char anyRun) {
  for (const MatchCase& c : cases) {
    SCOPED_TRACE("pattern \"" + c.pattern + "\" text \"" + c.text + "\"");
    bool faulty = !c.faulty;  // must be overwritten either way
    EXPECT_EQ(engine::WildcardMatchWith(c.pattern, c.text, oneChar, anyRun, &faulty), c.expected);
    EXPECT_EQ(faulty, c.faulty);
  }
}

std::string Repeat(std::size_t n, char c) { return std::string(n, c); }

TEST(WildcardMatch, DefaultWildcards) {
  CheckTable(
      {
          // No wildcards: plain equality.
          {"PATH=C:\\DOS", "PATH=C:\\DOS", true},
          {"PATH=C:\\DOS", "PATH=C:\\DOS2", false},
          {"PATH=C:\\DOS", "PATH=C:\\DO", false},
          {"", "", true},
          {"", "A", false},
          // A trailing run: prefix test.
          {"PATH=?", "PATH=", true},
          {"PATH=?", "PATH=C:\\WINDOWS", true},
          {"PATH=?", "PATH", false},
          {"PATH=?", "XPATH=C", false},
          {"?", "", true},
          {"?", "ANYTHING", true},
          // A leading run: suffix test.
          {"?=1", "A=1", true},
          {"?=1", "=1", true},
          {"?=1", "A=10", false},
          {"?=1", "1", false},
          // A run inside: prefix and suffix, which may overlap.
          {"DEVICE?SYS", "DEVICE=HIMEM.SYS", true},
          {"DEVICE?SYS", "DEVICESYS", true},
          {"DEVICE?SYS", "DEVICE=HIMEM.EXE", false},
          {"DEVICE?SYS", "XDEVICE.SYS", false},
          {"DEVICE?SYS", "DEVICE", false},
          {"A?B", "AB", true},
          {"A?B", "AXB", true},
          {"A?B", "AXXB", true},
          {"A?B", "A", false},
          {"A?B", "BA", false},
          {"AB?B", "AB", true},
          {"AB?B", "ABB", true},
          {"AB?B", "AXB", false},
          {"A?B", "A?B", true},
          // One-character positions; beyond the end of the text they remove nothing.
          {"FILES=#0", "FILES=30", true},
          {"FILES=#0", "FILES=0", false},
          {"FILES=#0", "FILES=300", false},
          {"FILES=#0", "FILES=31", false},
          {"AB#", "ABC", true},
          {"AB#", "AB", true},
          {"AB#", "ABCD", false},
          {"AB#", "A", false},
          {"#B#D", "ABCD", true},
          {"#B#D", "AXCD", false},
          // One run together with one-character positions.
          {"A#C?", "ABCDEF", true},
          {"A#C?", "ABD", false},
          {"?#B", "XAB", true},
          {"?#B", "B", false},
          {"A#?C", "ABXYC", true},
          {"A#?C", "ABXYD", false},
          {"A#?C", "XBXYC", false},
          {"A?#C", "AXYC", true},
          {"A?#C", "AXYD", false},
          // Two runs: the part between them must occur.
          {"?HIMEM?", "DEVICE=C:\\HIMEM.SYS", true},
          {"?HIMEM?", "HIMEM", true},
          {"?HIMEM?", "HIMEX", false},
          {"?HIMEM?", "", false},
          {"??", "", true},
          {"??", "X", false},
          {"??", "??", false},
          // Three runs: both parts, in any order, possibly overlapping.
          {"?HIMEM?EMM386?", "DEVICE=HIMEM.SYS EMM386.EXE", true},
          {"?HIMEM?EMM386?", "EMM386 HIMEM", true},
          {"?HIMEM?EMM386?", "HIMEM.SYS", false},
          {"?HIMEM?EMM386?", "EMM386.EXE", false},
          {"?ABC?CDE?", "ABCDE", true},
          {"???", "?", true},
          {"???", "", false},
          {"???", "A", false},
          {"???", "???", false},
          // Two runs with one-character positions: window search over every start.
          {"?X#Z?", "XYZ", true},
          {"?X#Z?", "aXYZ", true},
          {"?X#Z?", "aaXYZ", true},
          {"?X#Z?", "aaXY", false},
          {"?X#Z?", "XYYZ", false},
          {"?A#C?", "XXABC", true},
          {"?A#C?", "XXAC", false},
          // Three runs with one-character positions: the second search starts
          // on the last character of the first window.
          {"?A#?C#?", "XABYCD", true},
          {"?A#?C#?", "XABYC", false},
          {"?A#?C#?", "A", false},
          {"?A#?#C?", "ABC", true},
          {"?A#?#C?", "AC", false},
          // Four or more runs: faulty, only the literal text fits.
          {"?A?B?C?", "?A?B?C?", true, true},
          {"?A?B?C?", "ABC", false, true},
          {"?A?B?C?", "XAXBXCX", false, true},
          {"????", "", false, true},
      },
      '#', '?');
}

TEST(WildcardMatch, SwappedWildcardsMakeDefaultsOrdinary) {
  CheckTable(
      {
          {"PATH=+", "PATH=C:\\DOS", true},
          {"+=1", "X=1", true},
          {"FILES=*0", "FILES=30", true},
          {"FILES=*0", "FILES=300", false},
          {"+X*Z+", "aaXYZ", true},
          {"+HIMEM+EMM386+", "EMM386 HIMEM", true},
          {"+", "", true},
          {"++", "", true},
          {"++", "X", false},
          {"+A+B+C+", "ABC", false, true},
          {"+A+B+C+", "+A+B+C+", true, true},
          // # and ? are plain characters now.
          {"PATH=?", "PATH=C:\\DOS", false},
          {"A#B?", "A#B?", true},
          {"A#B?", "AXBY", false},
          {"?A?B?C?", "ABC", false},
      },
      '*', '+');
}

TEST(WildcardMatch, EqualWildcardsActAsRunOnly) {
  CheckTable(
      {
          {"A?", "AXYZ", true},
          {"A?C", "AXYZC", true},
          {"A?C", "AC", true},
          {"A?C", "AXYZD", false},
          {"?X?", "aXb", true},
          {"??", "", true},
          {"??", "A", false},
          {"?A?B?C?", "ABC", false, true},
      },
      '?', '?');
}

TEST(WildcardMatch, ZeroByteSwitchesWildcardsOff) {
  const std::string nulPattern("A\0B", 3);
  CheckTable(
      {
          // Both off (a bare /W): every byte is literal.
          {"?", "X", false},
          {"?", "?", true},
          {"#", "X", false},
          {"", std::string(1, '\0'), false},
          {nulPattern, "AXB", false},
          {nulPattern, "AB", false},
          {nulPattern, nulPattern, true},
      },
      '\0', '\0');
  CheckTable(
      {
          // Only the run wildcard off (/W#).
          {"AB#", "ABC", true},
          {"A?", "AB", false},
          {"A?", "A?", true},
          {nulPattern, "AXB", false},
      },
      '#', '\0');
}

TEST(WildcardMatch, LinesLongerThan255Bytes) {
  const std::string longRun = Repeat(300, 'x');
  CheckTable(
      {
          {"PATH=?", "PATH=" + longRun, true},
          {"?=1", longRun + "=1", true},
          {"?=1", longRun + "=2", false},
          {"A?B", "A" + Repeat(1000, 'x') + "B", true},
          {"A?B", "A" + Repeat(1000, 'x') + "C", false},
          {"A" + Repeat(300, '#'), "A" + longRun, true},
          {"A" + Repeat(300, '#'), "A" + longRun + "y", false},
          {"?HIMEM?EMM386?", Repeat(10, 'a') + "HIMEM" + Repeat(400, 'b') + "EMM386", true},
          {"?X#Z?", Repeat(400, 'a') + "XYZ", true},
          {"?X#Z?", Repeat(400, 'a') + "XY", false},
          {"?A#?C#?", longRun + "AB" + Repeat(300, 'y') + "CD", true},
          {"?A#?C#?", longRun + "AB" + Repeat(300, 'y') + "C", false},
          {longRun + "?" + longRun, longRun + longRun, true},
          {longRun + "?" + longRun, longRun + "y", false},
      },
      '#', '?');
}

TEST(WildcardMatch, FaultyFlagIsOptional) {
  EXPECT_TRUE(engine::WildcardMatchWith("?A?B?C?", "?A?B?C?", '#', '?', nullptr));
  EXPECT_FALSE(engine::WildcardMatchWith("?A?B?C?", "ABC", '#', '?', nullptr));
}

// In UTF-8 the units are characters: "#" stands for one character however
// many bytes it takes, and a wildcard may be a UTF-8 character. Text in code
// page 437 (no valid UTF-8) is matched byte by byte as before.
TEST(WildcardMatch, Utf8TextCountsCharacters) {
  struct Case {
    std::string pattern, text, one, any;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"N=J#GER", "N=J\xC3\x84GER", "#", "?", true},
      {"N=J##GER", "N=J\xC3\x84GER", "#", "?", false},
      {"?#\xC3\x84GER", "N=J\xC3\x84GER", "#", "?", true},
      {"AB#", "AB\xE2\x82\xAC", "#", "?", true},
      {"AB#", "AB\xE2\x82\xAC" "C", "#", "?", false},
      {"?X#Z?", "\xC3\xA4X\xE2\x82\xACZ", "#", "?", true},
      // Code page 437: one byte each.
      {"N=J#GER", "N=J\x8EGER", "#", "?", true},
      {"N=J##GER", "N=J\x8EGER", "#", "?", false},
      // A UTF-8 character as a wildcard, also on an ASCII text.
      {"N=J\xC2\xA7GER", "N=J\xC3\x84GER", "\xC2\xA7", "?", true},
      {"PATH=\xC2\xA4", "PATH=C:\\DOS", "#", "\xC2\xA4", true},
      {"PATH=\xC2\xA4", "PFAD=C:\\DOS", "#", "\xC2\xA4", false},
      // A code page 437 byte as a wildcard keeps the match byte-wise.
      {"PATH=\xF8", "PATH=C:\\DOS", "#", "\xF8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pattern \"" + c.pattern + "\" text \"" + c.text + "\"");
    bool faulty = true;
    EXPECT_EQ(engine::WildcardMatchWith(c.pattern, c.text, c.one, c.any, &faulty), c.expected);
    EXPECT_FALSE(faulty);
  }
}

class WildcardOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { run::ResetRunState(); }
  void TearDown() override { run::ResetRunState(); }
};

TEST_F(WildcardOptionsTest, WildcardMatchUsesTheOptionCharacters) {
  EXPECT_TRUE(engine::WildcardMatch("PATH=?", "PATH=C:\\DOS"));
  EXPECT_TRUE(engine::WildcardMatch("FILES=#0", "FILES=30"));
  run::Options.wildcardFirst = '*';
  run::Options.wildcardSecond = '+';
  EXPECT_FALSE(engine::WildcardMatch("PATH=?", "PATH=C:\\DOS"));
  EXPECT_TRUE(engine::WildcardMatch("PATH=+", "PATH=C:\\DOS"));
  EXPECT_TRUE(engine::WildcardMatch("FILES=*0", "FILES=30"));
}

TEST_F(WildcardOptionsTest, FaultyPatternIsAnnouncedOnTheScreen) {
  xCrt::InitScreen();
  xCrt::ClearConsole();
  EXPECT_FALSE(engine::WildcardMatch("?A?B?C?", "ABC"));
  const std::string dump = xCrt::DumpScreen();
  EXPECT_NE(dump.find("*** Fehlerhafte Jokernotierung ***"), std::string::npos) << dump;

  xCrt::ClearConsole();
  EXPECT_TRUE(engine::WildcardMatch("?HIMEM?", "HIMEM"));
  EXPECT_EQ(xCrt::DumpScreen().find("Jokernotierung"), std::string::npos);
}

TEST_F(WildcardOptionsTest, LineMatchesIgnoresCase) {
  const std::vector<MatchCase> cases = {
      {"path=?", "PATH=C:\\DOS", true},
      {"PATH=?", "path=c:\\dos", true},
      {"?himem?", "device=C:\\HIMEM.SYS", true},
      {"files=#0", "FILES=30", true},
      {"path=?", "PAT=C:\\DOS", false},
      // Code page 437: \x84 is a small a-umlaut, \x8E its capital.
      {"K\x84SE=?", "k\x8E" "se=1", true},
      {"K\x8E" "SE=?", "k\x84se=1", true},
      {"K\x84SE=?", "KASE=1", false},
      // UTF-8: C3 A4 is a small a-umlaut, C3 84 its capital.
      {"k\xC3\xA4se=?", "K\xC3\x84SE=1", true},
      {"K\xC3\x84SE=?", "k\xC3\xA4se=1", true},
      {"k\xC3\xA4se=?", "KASE=1", false},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE("pattern \"" + c.pattern + "\" line \"" + c.text + "\"");
    EXPECT_EQ(engine::LineMatches(c.pattern, c.text), c.expected);
  }
}

// A line command tries its pattern on line after line; patterns change
// between commands, and lines of ASCII, code page 437 and UTF-8 follow each
// other. Each answer is that of the pattern and line at hand.
TEST_F(WildcardOptionsTest, LineMatchesLineAfterLine) {
  const std::vector<MatchCase> cases = {
      {"key0#5=?", "KEY005=v", true},
      {"key0#5=?", "key015=abc", true},
      {"key0#5=?", "key0\x84" "5=1", true},
      {"key0#5=?", "key0\xC3\xA4" "5=1", true},
      {"key0#5=?", "key006=1", false},
      {"key0#5=?", "key0", false},
      {"?#=on", "DEVICE1=ON", true},
      {"?#=on", "=ON", false},
      {"key0#5=?", "X=ON", false},
      {"?#=on", "X=ON", true},
      {"K\xC3\xA4SE#=?", "k\xC3\x84se1=x", true},
      {"K\xC3\xA4SE#=?", "KASE1=x", false},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE("pattern \"" + c.pattern + "\" line \"" + c.text + "\"");
    EXPECT_EQ(engine::LineMatches(c.pattern, c.text), c.expected);
  }
}

}  // namespace
