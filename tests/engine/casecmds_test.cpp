// Case conversion of lines (ZGG ... ZKG) on LF and CR LF files: which part of
// a line changes, the reports by mode, the limit and the not-found reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "engine/run_command.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"

namespace {

struct Switches {
  bool force = false;
  int max = 0;
  char separator = '=';
};

struct CaseCase {
  const char* what;
  const char* mode;
  std::vector<std::string> params;   // tokens 3 and on
  Switches switches;
  std::string before;                // written with LF; the CR LF round replaces every LF
  std::string after;
  std::vector<std::string> messages; // as the screen shows them after the load
  int error = 0;
};

using testfix::WithLineEnd;

class CaseCommandTest : public testfix::IniFileTest {
 protected:
  void Run(const CaseCase& c) {
    for (const std::string lineEnd : {"\n", "\r\n"}) {
      SCOPED_TRACE(std::string(c.what) + (lineEnd == "\n" ? " (LF)" : " (CR LF)"));
      run::ResetRunState();
      run::Options.force = c.switches.force;
      run::Options.separator = c.switches.separator;
      if (c.switches.max > 0) run::Options.maxActions = c.switches.max;
      Write("TEST.INI", WithLineEnd(c.before, lineEnd));
      SetTokens({"TEST.INI", std::string("Z") + c.mode});
      for (std::size_t i = 0; i < c.params.size(); ++i) run::Tokens[i + 3] = c.params[i];

      engine::LoadIniDocument();
      TakeScreenLines();
      testfix::RunCommand(std::string("Z") + c.mode);
      xText::ReleaseTextIndex();

      EXPECT_EQ(Read("TEST.INI"), WithLineEnd(c.after, lineEnd));
      std::vector<std::string> expected;
      for (const auto& m : c.messages) expected.push_back(Shown(m));
      EXPECT_EQ(TakeScreenLines(), expected);
      EXPECT_EQ(run::State.lastErrorNumber, c.error);
      EXPECT_FALSE(xText::IsOpen());
    }
  }
};

TEST_F(CaseCommandTest, PartsAroundTheSeparator) {
  const CaseCase cases[] = {
      {"GI: key in capitals", "GI", {"[A]", "path=?"}, {},
       "[A]\npath=c:\\dos\nx=1\n", "[A]\nPATH=c:\\dos\nx=1\n",
       {"Zeile: PATH=c:\\dos unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GI)"}},
      {"IG: value in capitals, without report", "IG", {"[A]", "path=?"}, {},
       "[A]\nPath=c:\\dos\n", "[A]\nPath=C:\\DOS\n", {}},
      {"GK: key up, value down", "GK", {"[A]", "files=?"}, {},
       "[A]\nFiles=ABC\n", "[A]\nFILES=abc\n",
       {"Zeile: FILES=abc unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GK)"}},
      {"KG: key down, value up", "KG", {"[A]", "files=?"}, {},
       "[A]\nFILES=abc\n", "[A]\nfiles=ABC\n",
       {"Zeile: files=ABC unter Abschnitt [A] in Kleinschrift umgewandelt. (KG)"}},
      {"KI: key in small letters", "KI", {"[A]", "key=?"}, {},
       "[A]\nKEY=VAL\n", "[A]\nkey=VAL\n",
       {"Zeile: key=VAL unter Abschnitt [A] in Kleinschrift umgewandelt. (KI)"}},
      {"IK: value in small letters, without report", "IK", {"[A]", "key=?"}, {},
       "[A]\nKEY=VAL\n", "[A]\nKEY=val\n", {}},
      {"GG: the whole line", "GG", {"[A]", "k=?"}, {},
       "[A]\nk=v=w\n", "[A]\nK=V=W\n",
       {"Zeile: K=V=W unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GG)"}},
      {"KK: the whole line", "KK", {"[A]", "k=?"}, {},
       "[A]\nK=V\n", "[A]\nk=v\n",
       {"Zeile: k=v unter Abschnitt [A] in Kleinschrift umgewandelt. (KK)"}},
      {"only the first separator splits", "IG", {"[A]", "a=?"}, {},
       "[A]\na=b=c\n", "[A]\na=B=C\n", {}},
      {"/W separator", "GI", {"[A]", "a?"}, {.separator = ':'},
       "[A]\na:b=c\n", "[A]\nA:b=c\n",
       {"Zeile: A:b=c unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GI)"}},
      {"no separator: unchanged, counted and reported", "GI", {"[A]", "abc"}, {},
       "[A]\nabc\n", "[A]\nabc\n",
       {"Zeile: abc unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GI)"}},
      {"without separator GG still converts", "GG", {"[A]", "abc"}, {},
       "[A]\nabc\n", "[A]\nABC\n",
       {"Zeile: ABC unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GG)"}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(CaseCommandTest, LettersBeyondAsciiInBothEncodings) {
  const CaseCase cases[] = {
      // cp437: umlauts go down, ß has no capital and É stays a capital.
      {"KK cp437", "KK", {"[A]", "\x84?"}, {},
       "[A]\n\x8E\x99\x9A\xE1\x90\n", "[A]\n\x84\x94\x81\xE1\x90\n",
       {"Zeile: \x84\x94\x81\xE1\x90 unter Abschnitt [A] in Kleinschrift umgewandelt. (KK)"}},
      {"GG cp437", "GG", {"[A]", "k=?"}, {},
       "[A]\nk=\x84\x94\x81\xE1\n", "[A]\nK=\x8E\x99\x9A\xE1\n",
       {"Zeile: K=\x8E\x99\x9A\xE1 unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GG)"}},
      {"KK UTF-8", "KK", {"[A]", "k=?"}, {},
       "[A]\nK=\xC3\x84\xC3\x96\xC3\x9C\n", "[A]\nk=\xC3\xA4\xC3\xB6\xC3\xBC\n",
       {"Zeile: k=\xC3\xA4\xC3\xB6\xC3\xBC unter Abschnitt [A] in Kleinschrift umgewandelt. (KK)"}},
      {"GK UTF-8", "GK", {"[A]", "gr?"}, {},
       "[A]\ngr\xC3\xBC\xC3\x9F" "e=W\xC3\x84RME\n", "[A]\nGR\xC3\x9C\xC3\x9F" "E=w\xC3\xA4rme\n",
       {"Zeile: GR\xC3\x9C\xC3\x9F" "E=w\xC3\xA4rme unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GK)"}},
      // The key is UTF-8, the value a cp437 byte, so the line as a whole is
      // no UTF-8; read with the cp437 table the key's "ä" (C3 A4) would
      // turn into "å" (C3 A5).
      {"each part decides its own encoding", "GI", {"[A]", "gr?"}, {},
       "[A]\ngr\xC3\xA4n=\x84\n", "[A]\nGR\xC3\x84N=\x84\n",
       {"Zeile: GR\xC3\x84N=\x84 unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GI)"}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(CaseCommandTest, SelectionLimitAndReports) {
  const CaseCase cases[] = {
      {"? converts the header too", "GG", {"[a]", "?"}, {},
       "[a]\nx=1\n[b]\ny\n", "[A]\nX=1\n[b]\ny\n",
       {"Zeile: [A] unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GG)",
        "Zeile: X=1 unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GG)"}},
      {"/M 1 converts exactly one line", "KK", {"[?]", "?=?"}, {.max = 1},
       "[A]\nX=1\nY=2\n[B]\nZ=3\n", "[A]\nx=1\nY=2\n[B]\nZ=3\n",
       {"Zeile: x=1 unter Abschnitt [A] in Kleinschrift umgewandelt. (KK)"}},
      {"whole-file mode", "GG", {"????", "x?"}, {},
       "x=1\n[A]\nxy\n", "X=1\n[A]\nXY\n",
       {"Zeile: X=1 in Gro\xE1schrift umgewandelt. (GG)", "Zeile: XY in Gro\xE1schrift umgewandelt. (GG)"}},
      {"whole-file mode, small letters", "KI", {"????", "X=?"}, {},
       "X=1\n", "x=1\n", {"Zeile: x=1 in Kleinschrift umgewandelt. (KI)"}},
      {"nothing fits", "GG", {"[A]", "q"}, {},
       "[A]\nx\n", "[A]\nx\n", {"Fehler: Zeile: q unter Abschnitt [A] nicht gefunden."}, 42},
      {"nothing fits, whole-file mode", "GG", {"????", "q"}, {},
       "x\n", "x\n", {"Fehler: Zeile: q nicht gefunden."}, 42},
      {"nothing fits with /F: information, error number kept", "GG", {"????", "q"}, {.force = true},
       "x\n", "x\n", {"Zeile: q unter Abschnitt ???? nicht gefunden."}},
      {"missing section", "GG", {"[C]", "?"}, {},
       "[A]\nx\n", "[A]\nx\n", {"Fehler: Abschnitt: [C] ist nicht vorhanden."}, 41},
      {"missing section with /F is silent", "GG", {"[C]", "?"}, {.force = true},
       "[A]\nx\n", "[A]\nx\n", {}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(CaseCommandTest, ConvertedLinesKeepTheirOwnLineEnds) {
  Write("TEST.INI", "\xEF\xBB\xBF[a]\r\nk=1\nlast=x");
  SetTokens({"TEST.INI", "ZGG", "[A]", "?"});
  engine::LoadIniDocument();
  engine::ConvertLineCase({engine::LetterCase::kCapitals, engine::LetterCase::kCapitals});
  xText::ReleaseTextIndex();
  EXPECT_EQ(Read("TEST.INI"), "\xEF\xBB\xBF[A]\r\nK=1\nLAST=X");
}

}  // namespace
