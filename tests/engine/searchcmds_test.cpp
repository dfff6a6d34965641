// SE and SX on LF and CR LF files: which occurrences are replaced, the three
// reports of a change, the limit across sections and the failure report.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/inidoc.h"
#include "engine/run_command.h"
#include "run/inifile_fixture.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "support/log.h"

namespace {

using testfix::CommandCase;

class SearchCommandTest : public testfix::CommandTest {};

TEST_F(SearchCommandTest, ReplacesAndReportsEachChange) {
  const std::string path = "[A]\nPATH=C:\\DOS;c:\\dos\\util\nx=1\n";
  const CommandCase cases[] = {
      {"SE: every occurrence in any case", "SE", {"[a]", "c:\\dos", "C:\\WIN"}, {},
       path, "[A]\nPATH=C:\\WIN;C:\\WIN\\util\nx=1\n",
       {"In Abschnitt [A] ; C:\\DOS mit C:\\WIN ersetzt", "Zeile vorher :PATH=C:\\DOS;c:\\dos\\util",
        "Zeile nachher:PATH=C:\\WIN;C:\\WIN\\util"}},
      {"SX: only occurrences in capitals", "SX", {"[a]", "c:\\dos", "C:\\WIN"}, {},
       path, "[A]\nPATH=C:\\WIN;c:\\dos\\util\nx=1\n",
       {"In Abschnitt [A] ; C:\\DOS mit C:\\WIN ersetzt", "Zeile vorher :PATH=C:\\DOS;c:\\dos\\util",
        "Zeile nachher:PATH=C:\\WIN;c:\\dos\\util"}},
      {"a replacement holding the text is not searched again", "SE", {"[A]", "DOS", "DOS;C:\\WIN"}, {},
       "[A]\nP=dos;DOS\n", "[A]\nP=DOS;C:\\WIN;DOS;C:\\WIN\n",
       {"In Abschnitt [A] ; DOS mit DOS;C:\\WIN ersetzt", "Zeile vorher :P=dos;DOS",
        "Zeile nachher:P=DOS;C:\\WIN;DOS;C:\\WIN"}},
      {"the header is searched too", "SE", {"[A]", "a", "b"}, {},
       "[A]\nk=1\n", "[b]\nk=1\n",
       {"In Abschnitt [A] ; A mit b ersetzt", "Zeile vorher :[A]", "Zeile nachher:[b]"}},
      {"all selected sections, in file order", "SE", {"[S?]", "x", "y"}, {},
       "[S1]\na=x\n[T]\nx\n[S2]\nb=x\n", "[S1]\na=y\n[T]\nx\n[S2]\nb=y\n",
       {"In Abschnitt [S1] ; X mit y ersetzt", "Zeile vorher :a=x", "Zeile nachher:a=y",
        "In Abschnitt [S2] ; X mit y ersetzt", "Zeile vorher :b=x", "Zeile nachher:b=y"}},
      // The limit counts changed lines: a section without a hit uses none of it.
      {"/M 1: the first hit, also in a later section", "SE", {"[S?]", "x", "y"}, {.max = 1},
       "[S1]\na=1\n[S2]\nb=x\nc=x\n", "[S1]\na=1\n[S2]\nb=y\nc=x\n",
       {"In Abschnitt [S2] ; X mit y ersetzt", "Zeile vorher :b=x", "Zeile nachher:b=y"}},
      {"/M 2: reached inside a section, it holds for the later ones too", "SE", {"[S?]", "x", "y"}, {.max = 2},
       "[S1]\na=x\nb=1\nc=x\nd=x\n[S2]\ne=x\n", "[S1]\na=y\nb=1\nc=y\nd=x\n[S2]\ne=x\n",
       {"In Abschnitt [S1] ; X mit y ersetzt", "Zeile vorher :a=x", "Zeile nachher:a=y",
        "In Abschnitt [S1] ; X mit y ersetzt", "Zeile vorher :c=x", "Zeile nachher:c=y"}},
      // The line changes whole; only its reports keep to 255 bytes.
      {"a line longer than a message", "SE", {"[A]", "x", "yy"}, {},
       "[A]\nk=" + std::string(300, 'x') + "\n", "[A]\nk=" + std::string(600, 'y') + "\n",
       {"In Abschnitt [A] ; X mit yy ersetzt", ("Zeile vorher :k=" + std::string(300, 'x')).substr(0, 255),
        ("Zeile nachher:k=" + std::string(600, 'y')).substr(0, 255)}},
      {"whole-file mode", "SX", {"????", "k", "q"}, {},
       "K=1\n[A]\n", "q=1\n[A]\n",
       {"In Abschnitt INI ohne Abschnitte ; K mit q ersetzt", "Zeile vorher :K=1", "Zeile nachher:q=1"}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(SearchCommandTest, Failures) {
  const CommandCase cases[] = {
      // No 42 here: the text route sets 99 when no number was set.
      {"no line holds the text", "SE", {"[a]", "dos", "WIN"}, {},
       "[A]\nk=1\n", "[A]\nk=1\n", {"Fehler: Suchtext: DOS in Abschnitt [a] nicht gefunden"}, 99},
      {"SX finds nothing in small letters", "SX", {"[a]", "dos", "WIN"}, {},
       "[A]\nk=dos\n", "[A]\nk=dos\n", {"Fehler: Suchtext: DOS in Abschnitt [a] nicht gefunden"}, 99},
      {"no line holds the text, /F", "SE", {"[a]", "dos", "WIN"}, {.force = true},
       "[A]\nk=1\n", "[A]\nk=1\n", {"Suchtext: DOS in Abschnitt [a] nicht gefunden"}},
      {"missing section", "SE", {"[C]", "x", "y"}, {},
       "[A]\nx\n", "[A]\nx\n", {"Fehler: Abschnitt: [C] ist nicht vorhanden."}, 41},
      {"missing section with /F is silent", "SX", {"[C]", "X", "y"}, {.force = true},
       "[A]\nX\n", "[A]\nX\n", {}},
  };
  for (const auto& c : cases) Run(c);
}

// Under /Q the reports still go to a log, and to the error file once an
// earlier error opened it; under /Q+ without either they go nowhere.
TEST_F(SearchCommandTest, QuietReportsGoToTheLogThatIsOpen) {
  const auto logTexts = [this](const std::string& name) {
    std::vector<std::string> texts;
    std::istringstream lines(Read(name));
    for (std::string l; std::getline(lines, l);) texts.push_back(l.substr(20));   // after the time stamp
    return texts;
  };
  const std::vector<std::string> reports = {"In Abschnitt [A] ; DOS mit win ersetzt", "Zeile vorher :p=dos",
                                            "Zeile nachher:p=win"};

  run::Options.quietPlus = true;
  Call("[A]\np=dos\n", "SE", {"[A]", "dos", "win"});
  EXPECT_EQ(Read("TEST.INI"), "[A]\np=win\n");
  EXPECT_EQ(TakeScreenLines(), std::vector<std::string>{});

  run::ResetRunState();
  run::Options.quiet = true;
  xLog::logEnabled = true;
  xLog::xOpenLog(Path("RUN.LOG"));
  Call("[A]\np=dos\n", "SE", {"[A]", "dos", "win"});
  xLog::xCloseLog();
  std::vector<std::string> expected = {"Logfile erstellt"};
  expected.insert(expected.end(), reports.begin(), reports.end());
  EXPECT_EQ(logTexts("RUN.LOG"), expected);

  xLog::ResetLog();
  run::ResetRunState();
  run::Options.quiet = true;
  run::ReportError(run::kErrText, "vorher");
  Call("[A]\np=dos\n", "SE", {"[A]", "dos", "win"});
  xLog::xCloseLog();
  expected = {"Logfile erstellt", "Fehler: vorher"};
  expected.insert(expected.end(), reports.begin(), reports.end());
  EXPECT_EQ(logTexts("QUENDAL.ERR"), expected);
  EXPECT_EQ(TakeScreenLines(), std::vector<std::string>{});
}

TEST_F(SearchCommandTest, LinesWithoutTheTextKeepTheirBytes) {
  const std::string longLine = "long=" + std::string(3000, 'w');
  // Mixed line ends: the changed line takes the file's line end (its first).
  Call("[A]\r\nkeep=1\n" + longLine + "\r\nhit=dos\nlast=1", "SE", {"[A]", "dos", "win"});
  // Only the hit line is written anew: its LF becomes CR LF, taken from the header line. keep=1
  // keeps its LF, the 3005-byte line is not cut, and last=1 gains no line end.
  EXPECT_EQ(Read("TEST.INI"), "[A]\r\nkeep=1\n" + longLine + "\r\nhit=win\r\nlast=1");
}

}  // namespace
