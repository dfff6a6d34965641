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

using testfix::CommandCase;

class CaseCommandTest : public testfix::CommandTest {};

TEST_F(CaseCommandTest, PartsAroundTheSeparator) {
  const CommandCase cases[] = {
      {"GI: key in capitals", "ZGI", {"[A]", "path=?"}, {},
       "[A]\npath=c:\\dos\nx=1\n", "[A]\nPATH=c:\\dos\nx=1\n",
       {"Zeile: PATH=c:\\dos unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GI)"}},
      {"IG: value in capitals, without report", "ZIG", {"[A]", "path=?"}, {},
       "[A]\nPath=c:\\dos\n", "[A]\nPath=C:\\DOS\n", {}},
      {"GK: key up, value down", "ZGK", {"[A]", "files=?"}, {},
       "[A]\nFiles=ABC\n", "[A]\nFILES=abc\n",
       {"Zeile: FILES=abc unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GK)"}},
      {"KG: key down, value up", "ZKG", {"[A]", "files=?"}, {},
       "[A]\nFILES=abc\n", "[A]\nfiles=ABC\n",
       {"Zeile: files=ABC unter Abschnitt [A] in Kleinschrift umgewandelt. (KG)"}},
      {"KI: key in small letters", "ZKI", {"[A]", "key=?"}, {},
       "[A]\nKEY=VAL\n", "[A]\nkey=VAL\n",
       {"Zeile: key=VAL unter Abschnitt [A] in Kleinschrift umgewandelt. (KI)"}},
      {"IK: value in small letters, without report", "ZIK", {"[A]", "key=?"}, {},
       "[A]\nKEY=VAL\n", "[A]\nKEY=val\n", {}},
      {"GG: the whole line", "ZGG", {"[A]", "k=?"}, {},
       "[A]\nk=v=w\n", "[A]\nK=V=W\n",
       {"Zeile: K=V=W unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GG)"}},
      {"KK: the whole line", "ZKK", {"[A]", "k=?"}, {},
       "[A]\nK=V\n", "[A]\nk=v\n",
       {"Zeile: k=v unter Abschnitt [A] in Kleinschrift umgewandelt. (KK)"}},
      {"only the first separator splits", "ZIG", {"[A]", "a=?"}, {},
       "[A]\na=b=c\n", "[A]\na=B=C\n", {}},
      {"/W separator", "ZGI", {"[A]", "a?"}, {.separator = ':'},
       "[A]\na:b=c\n", "[A]\nA:b=c\n",
       {"Zeile: A:b=c unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GI)"}},
      {"no separator: unchanged, counted and reported", "ZGI", {"[A]", "abc"}, {},
       "[A]\nabc\n", "[A]\nabc\n",
       {"Zeile: abc unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GI)"}},
      {"without separator GG still converts", "ZGG", {"[A]", "abc"}, {},
       "[A]\nabc\n", "[A]\nABC\n",
       {"Zeile: ABC unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GG)"}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(CaseCommandTest, LettersBeyondAsciiInBothEncodings) {
  const CommandCase cases[] = {
      // cp437: umlauts go down, ß has no capital and É stays a capital.
      {"KK cp437", "ZKK", {"[A]", "\x84?"}, {},
       "[A]\n\x8E\x99\x9A\xE1\x90\n", "[A]\n\x84\x94\x81\xE1\x90\n",
       {"Zeile: \x84\x94\x81\xE1\x90 unter Abschnitt [A] in Kleinschrift umgewandelt. (KK)"}},
      {"GG cp437", "ZGG", {"[A]", "k=?"}, {},
       "[A]\nk=\x84\x94\x81\xE1\n", "[A]\nK=\x8E\x99\x9A\xE1\n",
       {"Zeile: K=\x8E\x99\x9A\xE1 unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GG)"}},
      {"KK UTF-8", "ZKK", {"[A]", "k=?"}, {},
       "[A]\nK=\xC3\x84\xC3\x96\xC3\x9C\n", "[A]\nk=\xC3\xA4\xC3\xB6\xC3\xBC\n",
       {"Zeile: k=\xC3\xA4\xC3\xB6\xC3\xBC unter Abschnitt [A] in Kleinschrift umgewandelt. (KK)"}},
      {"GK UTF-8", "ZGK", {"[A]", "gr?"}, {},
       "[A]\ngr\xC3\xBC\xC3\x9F" "e=W\xC3\x84RME\n", "[A]\nGR\xC3\x9C\xC3\x9F" "E=w\xC3\xA4rme\n",
       {"Zeile: GR\xC3\x9C\xC3\x9F" "E=w\xC3\xA4rme unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GK)"}},
      // The key is UTF-8, the value a cp437 byte, so the line as a whole is
      // no UTF-8; read with the cp437 table the key's "ä" (C3 A4) would
      // turn into "å" (C3 A5).
      {"each part decides its own encoding", "ZGI", {"[A]", "gr?"}, {},
       "[A]\ngr\xC3\xA4n=\x84\n", "[A]\nGR\xC3\x84N=\x84\n",
       {"Zeile: GR\xC3\x84N=\x84 unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GI)"}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(CaseCommandTest, SelectionLimitAndReports) {
  const CommandCase cases[] = {
      {"? converts the header too", "ZGG", {"[a]", "?"}, {},
       "[a]\nx=1\n[b]\ny\n", "[A]\nX=1\n[b]\ny\n",
       {"Zeile: [A] unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GG)",
        "Zeile: X=1 unter Abschnitt [A] in Gro\xE1schrift umgewandelt.(GG)"}},
      {"/M 1 converts exactly one line", "ZKK", {"[?]", "?=?"}, {.max = 1},
       "[A]\nX=1\nY=2\n[B]\nZ=3\n", "[A]\nx=1\nY=2\n[B]\nZ=3\n",
       {"Zeile: x=1 unter Abschnitt [A] in Kleinschrift umgewandelt. (KK)"}},
      {"whole-file mode", "ZGG", {"????", "x?"}, {},
       "x=1\n[A]\nxy\n", "X=1\n[A]\nXY\n",
       {"Zeile: X=1 in Gro\xE1schrift umgewandelt. (GG)", "Zeile: XY in Gro\xE1schrift umgewandelt. (GG)"}},
      {"whole-file mode, small letters", "ZKI", {"????", "X=?"}, {},
       "X=1\n", "x=1\n", {"Zeile: x=1 in Kleinschrift umgewandelt. (KI)"}},
      {"nothing fits", "ZGG", {"[A]", "q"}, {},
       "[A]\nx\n", "[A]\nx\n", {"Fehler: Zeile: q unter Abschnitt [A] nicht gefunden."}, 42},
      {"nothing fits, whole-file mode", "ZGG", {"????", "q"}, {},
       "x\n", "x\n", {"Fehler: Zeile: q nicht gefunden."}, 42},
      {"nothing fits with /F: information, error number kept", "ZGG", {"????", "q"}, {.force = true},
       "x\n", "x\n", {"Zeile: q unter Abschnitt ???? nicht gefunden."}},
      {"missing section", "ZGG", {"[C]", "?"}, {},
       "[A]\nx\n", "[A]\nx\n", {"Fehler: Abschnitt: [C] ist nicht vorhanden."}, 41},
      {"missing section with /F is silent", "ZGG", {"[C]", "?"}, {.force = true},
       "[A]\nx\n", "[A]\nx\n", {}},
  };
  for (const auto& c : cases) Run(c);
}

// Run gives a file one kind of line end throughout, so this mixed file is written by hand. The
// header is found behind the byte-order mark, and the last line, which has no line end, must not
// gain one.
TEST_F(CaseCommandTest, ConvertedLinesKeepTheirOwnLineEnds) {
  Write("TEST.INI", "\xEF\xBB\xBF[a]\r\nk=1\nlast=x");
  SetTokens({"TEST.INI", "ZGG", "[A]", "?"});
  engine::LoadIniDocument();
  // Called directly with both parts set to capitals, the same conversion that ZGG stands for.
  engine::ConvertLineCase({engine::LetterCase::kCapitals, engine::LetterCase::kCapitals});
  xText::ReleaseTextIndex();
  EXPECT_EQ(Read("TEST.INI"), "\xEF\xBB\xBF[A]\r\nK=1\nLAST=X");
}

}  // namespace
