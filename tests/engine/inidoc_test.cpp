// Loading INI files into the section table (standard, NET.CFG and whole-file
// mode, the 400-section limit) and looking sections up by name or pattern.
#include "engine/inidoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/inifile_fixture.h"
#include "run/runstate.h"

namespace {

// One table entry as plain values, so that a whole table can be compared in one step. Line numbers
// start at 1 and both ends are included; the empty line behind a final line end counts too. In
// ";c", blank, "[A]", "x=1" with a final CR LF, the section therefore runs from 3 to 5, not to 4.
struct Section {
  std::string name;
  std::int32_t first;
  std::int32_t last;
  bool operator==(const Section&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to print both tables
// when they differ; without it a mismatch would show up as raw bytes.
std::ostream& operator<<(std::ostream& os, const Section& s) {
  return os << "{\"" << s.name << "\", " << s.first << ", " << s.last << "}";
}

// Slot 0 of Entries holds no section, so the copy runs from 1 up to and including Count.
std::vector<Section> Sections() {
  std::vector<Section> out;
  for (int i = 1; i <= engine::SectionIndex.Count; ++i) {
    const auto& e = engine::SectionIndex.Entries[static_cast<std::size_t>(i)];
    out.push_back({e.Name, e.FirstLine, e.LastLine});
  }
  return out;
}

class IniDocTest : public testfix::IniFileTest {
 protected:
  void Load(const std::string& bytes, const std::string& sectionParam = "[X]") {
    Write("TEST.INI", bytes);
    SetTokens({"TEST.INI", "ZL", sectionParam, "x"});
    engine::LoadIniDocument();
  }
};

TEST_F(IniDocTest, BuildsTheSectionTable) {
  const std::string a70(70, 'a');
  struct Case {
    const char* what;
    std::string bytes;
    bool netCfg;
    std::string sectionParam;
    std::vector<Section> expected;
  } cases[] = {
      {"empty file", "", false, "[X]", {}},
      {"comments only", ";one\r\n;two [x]\r\n", false, "[X]", {}},
      {"comments before the first header belong to no section",
       ";c\r\n\r\n[A]\r\nx=1\r\n", false, "[X]", {{"[A]", 3, 5}}},
      {"blanks around the header, case folded", "  [Sec One]  \r\nk=v", false, "[X]",
       {{"[SEC ONE]", 1, 2}}},
      {"TAB before the bracket is no header", "\t[A]\r\n[B]\r\n", false, "[X]", {{"[B]", 2, 3}}},
      {"trailing TAB leaves the name", "[A]\t\r\n", false, "[X]", {{"[A]", 1, 2}}},
      {"TAB inside the name is a blank, blanks and TABs at its end go", "[a\tb] \t \t\r\n", false, "[X]",
       {{"[A B]", 1, 2}}},
      {"a value with a bracket is no header", "[A]\r\nx=[y]\r\n\r\n[B]\r\n", false, "[X]",
       {{"[A]", 1, 3}, {"[B]", 4, 5}}},
      {"text after the bracket is part of the name", "[A] ;note\r\n", false, "[X]",
       {{"[A] ;NOTE", 1, 2}}},
      {"LF line ends", "[A]\nx=1\n[B]\ny=2\n", false, "[X]", {{"[A]", 1, 2}, {"[B]", 3, 5}}},
      {"byte-order mark before the first header", "\xEF\xBB\xBF[A]\r\nx=1", false, "[X]",
       {{"[A]", 1, 2}}},
      {"names are cut to 60 characters", "[" + a70 + "]\r\n", false, "[X]",
       {{"[" + std::string(59, 'A'), 1, 2}}},
      {"umlauts upper-cased, sharp s stays", "[gr\x94\xE1" "e \x84\x81]\r\n", false, "[X]",
       {{"[GR\x99\xE1" "E \x8E\x9A]", 1, 2}}},
      {"NET.CFG: column 1 starts a section", "Link Driver NE2000\r\n  PORT 300\r\n;c\r\n\tFRAME x\r\n"
       "Protocol IPX\r\n [x]\r\n", true, "[X]",
       {{"LINK DRIVER NE2000", 1, 4}, {"PROTOCOL IPX", 5, 7}}},
      {"whole-file mode ignores headers", "x=1\r\n[A]\r\ny=2\r\n", false, "????",
       {{"INI ohne Abschnitte", 1, 4}}},
      {"whole-file mode on an empty file", "", false, "????", {{"INI ohne Abschnitte", 1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run::Options.netCfgMode = c.netCfg;
    Load(c.bytes, c.sectionParam);
    EXPECT_EQ(Sections(), c.expected);
    EXPECT_EQ(engine::MatchList.MatchCount, 0);
    EXPECT_FALSE(xText::IsOpen());
  }
}

TEST_F(IniDocTest, ReportsLinesAndSectionsOnTheStatusLine) {
  Load("[A]\r\nx=1\r\n[B]\r\n");
  EXPECT_EQ(TakeScreenLines(), std::vector<std::string>{"mit 4 Zeilen und 2 Abschnitten"});
  Load("");
  EXPECT_EQ(TakeScreenLines(), std::vector<std::string>{"mit 1 Zeilen und 0 Abschnitten"});
  Load("[A]\r\n", "????");
  EXPECT_EQ(TakeScreenLines(), std::vector<std::string>{"mit 2 Zeilen ohne Abschnitte"});
  for (bool plus : {false, true}) {
    run::Options.quiet = !plus;
    run::Options.quietPlus = plus;
    Load("[A]\r\n");
    EXPECT_EQ(TakeScreenLines(), std::vector<std::string>{});
  }
}

TEST_F(IniDocTest, EveryHeaderIsASectionBeyondTheFourHundredth) {
  std::string bytes;
  for (int i = 1; i <= 501; ++i) bytes += "[S" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n";
  Load(bytes);
  ASSERT_EQ(engine::SectionIndex.Count, 501);
  EXPECT_EQ(engine::SectionIndex.Entries[401].Name, "[S401]");
  EXPECT_EQ(engine::SectionIndex.Entries[400].LastLine, 800);
  EXPECT_EQ(engine::SectionIndex.Entries[501].FirstLine, 1001);
  EXPECT_EQ(engine::SectionIndex.Entries[501].LastLine, 1003);
  EXPECT_EQ(run::State.lastErrorNumber, 0);
  EXPECT_EQ(TakeScreenLines(), std::vector<std::string>{"mit 1003 Zeilen und 501 Abschnitten"});
  EXPECT_FALSE(xText::IsOpen());
  // The match list grows as well: every section behind [S4] that begins so.
  const engine::SectionFound found = engine::FindSection("[s4?");
  EXPECT_EQ(found.first, 4);
  EXPECT_EQ(engine::MatchList.MatchCount, 1 + 10 + 100);
  EXPECT_TRUE(engine::IsMatched(499));
  EXPECT_FALSE(engine::IsMatched(500));
}

TEST_F(IniDocTest, FourHundredSectionsWithABracketInTheLastAreNoOverflow) {
  std::string bytes;
  for (int i = 1; i <= 400; ++i) bytes += "[S" + std::to_string(i) + "]\r\n";
  bytes += "path=[x]\r\ntail=1\r\n";
  Load(bytes);
  ASSERT_EQ(engine::SectionIndex.Count, 400);
  EXPECT_EQ(engine::SectionIndex.Entries[400].LastLine, 403);
  EXPECT_EQ(run::State.lastErrorNumber, 0);
}

TEST_F(IniDocTest, LineNumbersPass65535) {
  std::string bytes = "[A]\n";
  for (int i = 0; i < 70000; ++i) bytes += "k=v\n";
  bytes += "[B]\nx=1\n";
  Load(bytes);
  ASSERT_EQ(engine::SectionIndex.Count, 2);
  EXPECT_EQ(engine::SectionIndex.Entries[1].LastLine, 70001);
  EXPECT_EQ(engine::SectionIndex.Entries[2].FirstLine, 70002);
  EXPECT_EQ(engine::SectionIndex.Entries[2].LastLine, 70004);
}

TEST_F(IniDocTest, FindSectionMatchesNamesAndPatterns) {
  const std::string longHeader = "[" + std::string(70, 'L') + "]";
  Load("[Alpha]\r\n[alpha]\r\n[Beta]\r\n[B\x84r]\r\n" + longHeader + "\r\n");
  struct Case {
    std::string name;
    std::vector<int> matches;
  } cases[] = {
      {"[ALPHA]", {1, 2}},
      {"[alpha]", {1, 2}},
      {"[Beta]", {3}},
      {"[b\x84R]", {4}},
      {"[B?", {3, 4}},
      {"[#ETA]", {3}},
      {"?", {1, 2, 3, 4, 5}},
      {"[Gamma]", {}},
      {"Alpha", {}},
      {"????", {1}},
      // A header is known by its first 60 characters, so the full name finds it.
      {longHeader, {5}},
      {"[" + std::string(59, 'l'), {5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::SectionFound r = engine::FindSection(c.name);
    std::vector<int> got;
    for (int k = 1; k <= engine::MatchList.MatchCount; ++k)
      got.push_back(engine::MatchList.Entries[static_cast<std::size_t>(k)]);
    EXPECT_EQ(got, c.matches);
    EXPECT_EQ(r.found, !c.matches.empty());
    // A search without a hit reports 0 as its first section, which is never a valid index because
    // sections count from 1.
    EXPECT_EQ(r.first, c.matches.empty() ? 0 : c.matches.front());
    // IsMatched must agree with the list in both directions, so sections that were not found are
    // asked for as well.
    for (int s = 1; s <= 5; ++s) {
      bool listed = false;
      for (int m : c.matches) listed = listed || m == s;
      EXPECT_EQ(engine::IsMatched(s), listed) << "section " << s;
    }
  }
}

TEST_F(IniDocTest, FindSectionWithOwnWildcards) {
  Load("[A1]\r\n[A2]\r\n[A?]\r\n");
  run::Options.wildcardFirst = '*';
  run::Options.wildcardSecond = '+';
  EXPECT_EQ(engine::FindSection("[a?]").first, 3);
  EXPECT_EQ(engine::MatchList.MatchCount, 1);
  EXPECT_EQ(engine::FindSection("[A*]").first, 1);
  EXPECT_EQ(engine::MatchList.MatchCount, 3);
}

// Folding makes both names equal, but the entries are not merged; a search for the name returns
// both, each with its own line range.
TEST_F(IniDocTest, HeadersDifferingInCaseOnlyAreTwoSectionsOfOneName) {
  Load("[Win]\r\nx=1\r\n[WIN]\r\n");
  EXPECT_EQ(Sections(), (std::vector<Section>{{"[WIN]", 1, 2}, {"[WIN]", 3, 4}}));
  EXPECT_TRUE(engine::FindSection("[win]").found);
  EXPECT_EQ(engine::MatchList.MatchCount, 2);
}

}  // namespace
