// ZSL and ZSE on LF and CR LF files: the text removed or replaced in fitting
// lines, the per-line and per-section limits, the counts and the reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/inidoc.h"
#include "engine/run_command.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"

namespace {

using testfix::CommandCase;
using testfix::Switches;

class ReplaceCommandTest : public testfix::CommandTest {};

const Switches kForce{.force = true};

TEST_F(ReplaceCommandTest, RemoveAndReplace) {
  const CommandCase cases[] = {
      {"ZSL removes the text", "ZSL", {"[A]", "KEY=?", ",smartdrv"}, {},
       "[A]\nKEY=HIMEM,SMARTDRV,MOUSE\nother=,SMARTDRV\n", "[A]\nKEY=HIMEM,MOUSE\nother=,SMARTDRV\n",
       {",smartdrv 1x aus Zeile: KEY=HIMEM,SMARTDRV,MOUSE unter Abschnitt [A] gel\x94scht."}},
      {"ZSE finds in any case and inserts unchanged", "ZSE", {"[A]", "PATH=?", "dos", "WIN"}, {},
       "[A]\nPATH=C:\\DOS;C:\\UTIL\n", "[A]\nPATH=C:\\WIN;C:\\UTIL\n",
       {"dos gegen WIN 1x in Zeile: PATH=C:\\DOS;C:\\UTIL unter Abschnitt [A] getauscht."}},
      {"a replacement holding the text is not searched again", "ZSE", {"[A]", "PATH=?", "DOS", "DOS;C:\\WIN"}, {},
       "[A]\nPATH=C:\\DOS;D:\\dos\n", "[A]\nPATH=C:\\DOS;C:\\WIN;D:\\DOS;C:\\WIN\n",
       {"DOS gegen DOS;C:\\WIN 2x in Zeile: PATH=C:\\DOS;D:\\dos unter Abschnitt [A] getauscht."}},
      {"occurrences do not overlap", "ZSL", {"[A]", "k=?", "AA"}, {},
       "[A]\nk=aAAa\n", "[A]\nk=\n", {"AA 2x aus Zeile: k=aAAa unter Abschnitt [A] gel\x94scht."}},
      {"ZSE with an empty token 6 is ZSL", "ZSE", {"[A]", "k=?", "q"}, {},
       "[A]\nk=1q\n", "[A]\nk=1\n", {"q 1x aus Zeile: k=1q unter Abschnitt [A] gel\x94scht."}},
      {"whole-file mode, ZSL", "ZSL", {"????", "k=?", "x"}, {},
       "k=x1\n[A]\nk=2x\n", "k=1\n[A]\nk=2\n",
       {"x 1x aus Zeile: k=x1  gel\x94scht.", "x 1x aus Zeile: k=2x  gel\x94scht."}},
      {"whole-file mode, ZSE", "ZSE", {"????", "k=?", "x", "y"}, {},
       "k=x1\n", "k=y1\n", {"x gegen y 1x in Zeile: k=x1  getauscht."}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(ReplaceCommandTest, Limits) {
  const std::string long300 = "k=" + std::string(300, 'A');
  const CommandCase cases[] = {
      {"/M 256: no limit per line", "ZSL", {"[A]", "k=?", "A"}, {.max = 256},
       "[A]\nk=AAAA\n", "[A]\nk=\n", {"A 4x aus Zeile: k=AAAA unter Abschnitt [A] gel\x94scht."}},
      // Three fitting lines in the first section pass the limit of 2, since a
      // section once entered is treated to its end; the next one is not entered.
      {"/M 2: two per line, no further section", "ZSL", {"[S?]", "k=?", "A"}, {.max = 2},
       "[S1]\nk=AAA\nk=AAA\nk=AAA\n[S2]\nk=AAA\n", "[S1]\nk=A\nk=A\nk=A\n[S2]\nk=AAA\n",
       {"A 2x aus Zeile: k=AAA unter Abschnitt [S1] gel\x94scht.",
        "A 2x aus Zeile: k=AAA unter Abschnitt [S1] gel\x94scht.",
        "A 2x aus Zeile: k=AAA unter Abschnitt [S1] gel\x94scht."}},
      // Without /M at most 255 per line; the line itself is never cut, the
      // report keeps its 255 bytes (three of them marks).
      {"without /M: 255 per line, on a line longer than 255", "ZSL", {"[A]", "k=?", "a"}, {},
       "[A]\n" + long300 + "\n", "[A]\nk=" + std::string(45, 'A') + "\n",
       {("a 255x aus Zeile: " + long300).substr(0, 252)}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(ReplaceCommandTest, NotFoundReports) {
  const CommandCase cases[] = {
      {"fitting line without the text", "ZSE", {"[A]", "k=?", "dos", "WIN"}, {},
       "[A]\nk=1\n", "[A]\nk=1\n", {"Fehler: ZSE dos in Zeile: k=? unter Abschnitt [A] nicht gefunden."}, 99},
      {"fitting line without the text, /F", "ZSE", {"[A]", "k=?", "dos", "WIN"}, kForce,
       "[A]\nk=1\n", "[A]\nk=1\n", {}},
      {"ZSE with an empty token 6 reports as ZSL", "ZSE", {"[A]", "k=?", "q"}, {},
       "[A]\nk=1\n", "[A]\nk=1\n", {"Fehler: ZSL q in Zeile: k=? unter Abschnitt [A] nicht gefunden."}, 99},
      {"no fitting line: both reports", "ZSL", {"[A]", "q", "x"}, {},
       "[A]\nk=x\n", "[A]\nk=x\n",
       {"Fehler: ZSL x in Zeile: q unter Abschnitt [A] nicht gefunden.",
        "Fehler: ZSL: Zeile: q unter Abschnitt [A] nicht gefunden."}, 42},
      {"no fitting line, /F: information only", "ZSL", {"[A]", "q", "x"}, kForce,
       "[A]\nk=x\n", "[A]\nk=x\n", {"ZSL: Zeile: q unter Abschnitt [A] nicht gefunden."}, 42},
      {"no fitting line, whole-file mode", "ZSE", {"????", "q", "x", "y"}, {},
       "k=x\n", "k=x\n",
       {"Fehler: ZSE x in Zeile: q nicht gefunden.", "Fehler: ZSE: Zeile: q nicht gefunden."}, 42},
      {"missing section", "ZSL", {"[C]", "?", "x"}, {},
       "[A]\nk=x\n", "[A]\nk=x\n", {"Fehler: Abschnitt: [C] ist nicht vorhanden."}, 41},
      {"missing section with /F is silent", "ZSL", {"[C]", "?", "x"}, kForce,
       "[A]\nk=x\n", "[A]\nk=x\n", {}},
  };
  for (const auto& c : cases) Run(c);
}

}  // namespace
