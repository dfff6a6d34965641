// The line extension commands ZW, ZWX and ZWN on LF and CR LF files: where
// the extension goes, the line ZW adds, the limit and the reports.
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

class ExtendCommandTest : public testfix::CommandTest {};

// Only the named member is set; the others keep their defaults, so these cases run without /V and
// without a limit.
const Switches kForce{.force = true};
const Switches kAfterSeparator{.afterSeparator = true};

TEST_F(ExtendCommandTest, ExtendLines) {
  const CommandCase cases[] = {
      {"at the end of every fitting line", "ZW", {"[A]", "device=?", "C:\\DOS\\"}, {},
       "[A]\nDEVICE=HIMEM.SYS\nx=1\nDEVICE=EMM\n[B]\nDEVICE=Q\n",
       "[A]\nDEVICE=HIMEM.SYSC:\\DOS\\\nx=1\nDEVICE=EMMC:\\DOS\\\n[B]\nDEVICE=Q\n",
       {"Zeile: DEVICE=HIMEM.SYS unter Abschnitt [A] mit C:\\DOS\\ erweitert.",
        "Zeile: DEVICE=EMM unter Abschnitt [A] mit C:\\DOS\\ erweitert."}},
      {"/V: behind the first separator", "ZW", {"[A]", "device=?", "C:\\DOS\\"}, kAfterSeparator,
       "[A]\nDEVICE=HIMEM.SYS=1\n", "[A]\nDEVICE=C:\\DOS\\HIMEM.SYS=1\n",
       {"Zeile: DEVICE=HIMEM.SYS=1 unter Abschnitt [A] mit C:\\DOS\\ erweitert."}},
      {"/V without separator: in front", "ZW", {"[A]", "himem?", "C:\\"}, kAfterSeparator,
       "[A]\nHIMEM.SYS\n", "[A]\nC:\\HIMEM.SYS\n",
       {"Zeile: HIMEM.SYS unter Abschnitt [A] mit C:\\ erweitert."}},
      {"no fitting line: the pattern itself is added", "ZW", {"[A]", "PATH=?", "C:\\DOS"}, {},
       "[A]\nx=1\n\n[B]\n", "[A]\nx=1\nPATH=?C:\\DOS\n\n[B]\n",
       {"Zeile: PATH=?C:\\DOS unter Abschnitt [A] eingetragen."}},
      {"the added line with /V", "ZW", {"[A]", "PATH=?", "C:\\DOS"}, kAfterSeparator,
       "[A]\nx=1\n", "[A]\nx=1\nPATH=C:\\DOS?\n",
       {"Zeile: PATH=C:\\DOS? unter Abschnitt [A] eingetragen."}},
      {"header-only section: added right under the header", "ZW", {"[A]", "k", "=1"}, {},
       "[A]\n[B]\nk\n", "[A]\nk=1\n[B]\nk\n", {"Zeile: k=1 unter Abschnitt [A] eingetragen."}},
      {"a line is added in each section without a fit", "ZW", {"[S?]", "k=?", "1"}, {},
       "[S1]\nk=0\n[S2]\n", "[S1]\nk=01\n[S2]\nk=?1\n",
       {"Zeile: k=0 unter Abschnitt [S1] mit 1 erweitert.", "Zeile: k=?1 unter Abschnitt [S2] eingetragen."}},
      {"/M 1: one line extended, none added", "ZW", {"[S?]", "k=?", "x"}, {.max = 1},
       "[S1]\nk=1\nk=2\n[S2]\nj\n", "[S1]\nk=1x\nk=2\n[S2]\nj\n",
       {"Zeile: k=1 unter Abschnitt [S1] mit x erweitert."}},
      {"extended last line gets the file's line end", "ZW", {"[A]", "k=?", ";x"}, {},
       "[A]\nk=1", "[A]\nk=1;x\n", {"Zeile: k=1 unter Abschnitt [A] mit ;x erweitert."}},
      {"added line is not joined to an open last line", "ZW", {"[A]", "q", "=1"}, {},
       "[A]\nx=1", "[A]\nx=1\nq=1\n", {"Zeile: q=1 unter Abschnitt [A] eingetragen."}},
      {"whole-file mode", "ZW", {"????", "a=?", ",x"}, {},
       "a=1\n[A]\n", "a=1,x\n[A]\n", {"Zeile: a=1 mit ,x erweitert."}},
      {"whole-file mode, added", "ZW", {"????", "q=", "1"}, {},
       "a=1\n", "a=1\nq=1\n", {"Zeile: q=1 eingetragen."}},
      {"missing section", "ZW", {"[C]", "k=", "1"}, {},
       "[A]\n", "[A]\n", {"Fehler: Abschnitt: [C] ist nicht vorhanden."}, 41},
      {"missing section with /F: header and line appended silently", "ZW", {"[C]", "k=?", "1"}, kForce,
       "[A]\nx=1", "[A]\nx=1\n[C]\nk=?1\n", {}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(ExtendCommandTest, ExtendLinesIf) {
  const std::string paths = "[A]\nPATH=C:\\DOS\nLIBPATH=C:\\LIB\nx=dos\n";
  const CommandCase cases[] = {
      {"ZWX: only lines holding the text, in any case", "ZWX", {"[A]", "?PATH=?", ";C:\\WIN", "dos"}, {},
       paths, "[A]\nPATH=C:\\DOS;C:\\WIN\nLIBPATH=C:\\LIB\nx=dos\n",
       {"Zeile: PATH=C:\\DOS unter Abschnitt [A] mit ;C:\\WIN erweitert."}},
      {"ZWN: only lines without the text", "ZWN", {"[A]", "?PATH=?", ";C:\\WIN", "dos"}, {},
       paths, "[A]\nPATH=C:\\DOS\nLIBPATH=C:\\LIB;C:\\WIN\nx=dos\n",
       {"Zeile: LIBPATH=C:\\LIB unter Abschnitt [A] mit ;C:\\WIN erweitert."}},
      {"ZWN with /V", "ZWN", {"[A]", "?PATH=?", "D:\\;", "dos"}, kAfterSeparator,
       paths, "[A]\nPATH=C:\\DOS\nLIBPATH=D:\\;C:\\LIB\nx=dos\n",
       {"Zeile: LIBPATH=C:\\LIB unter Abschnitt [A] mit D:\\; erweitert."}},
      {"ZWX with an empty search text extends nothing and reports nothing", "ZWX", {"[A]", "?PATH=?", ";W", ""}, {},
       paths, paths, {}},
      {"ZWN with an empty search text extends every fitting line", "ZWN", {"[A]", "?PATH=?", ";W", ""}, {},
       paths, "[A]\nPATH=C:\\DOS;W\nLIBPATH=C:\\LIB;W\nx=dos\n",
       {"Zeile: PATH=C:\\DOS unter Abschnitt [A] mit ;W erweitert.",
        "Zeile: LIBPATH=C:\\LIB unter Abschnitt [A] mit ;W erweitert."}},
      {"/M 1: a fitting line without the text uses up the limit", "ZWX", {"[A]", "?PATH=?", ";W", "lib"},
       {.max = 1}, paths, paths, {}},
      {"whole-file mode", "ZWX", {"????", "x=?", "!", "DOS"}, {},
       paths, "[A]\nPATH=C:\\DOS\nLIBPATH=C:\\LIB\nx=dos!\n", {"Zeile: x=dos mit ! erweitert."}},
      {"no fitting line: reported per section, nothing added", "ZWN", {"[S?]", "k=?", "x", "q"}, {},
       "[S1]\nk=1\n[S2]\nj\n", "[S1]\nk=1x\n[S2]\nj\n",
       {"Zeile: k=1 unter Abschnitt [S1] mit x erweitert.",
        "Fehler: Zeile: k=? unter Abschnitt [S?] nicht gefunden."}, 42},
      {"no fitting line with /F: information only", "ZWX", {"[A]", "q", "x", "q"}, kForce,
       "[A]\nk\n", "[A]\nk\n", {"Zeile: q unter Abschnitt [A] nicht gefunden."}, 42},
      {"no fitting line, whole-file mode", "ZWX", {"????", "q", "x", "q"}, {},
       "k\n", "k\n", {"Fehler: Zeile: q nicht gefunden."}, 42},
      {"missing section: error 41 as for every command", "ZWN", {"[C]", "?", "x", "q"}, {},
       "[A]\nk\n", "[A]\nk\n", {"Fehler: Abschnitt: [C] ist nicht vorhanden."}, 41},
      {"missing section with /F: information only", "ZWX", {"[C]", "?", "x", "q"}, kForce,
       "[A]\nk\n", "[A]\nk\n", {"Abschnitt: [C] ist nicht vorhanden."}},
  };
  for (const auto& c : cases) Run(c);
}

}  // namespace
