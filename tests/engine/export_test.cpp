// ZX and ZXE: the target file with its options, the reports and error
// numbers, the /M limit over several sections, and one line of ZXE on a block
// with its figures, space tests and messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/envblock.h"
#include "engine/inidoc.h"
#include "engine/run_command.h"
#include "platform/test_world.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"
#include "support/log.h"

namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

using testfix::Switches;

class ExportTest : public testfix::CommandTest {
 protected:
  // Token 2 and on: the command and its parameters.
  void Call(const std::string& ini, const std::vector<std::string>& tokens, const Switches& sw) {
    run::ResetRunState();
    testfix::SetSwitches(sw);
    CommandTest::Call(ini, tokens[0], {tokens.begin() + 1, tokens.end()});
    EXPECT_FALSE(xText::IsOpen());
  }

  // Converts a whole list of expected messages to the form the screen lines have. This overload
  // hides the one of the base class for a single string, hence the qualified call in the loop.
  Lines Shown(const Lines& cp437) {
    Lines out;
    for (const auto& m : cp437) out.push_back(testfix::IniFileTest::Shown(m));
    return out;
  }
};

// Sections with CR LF and with LF line ends: each exported line keeps its own.
const std::string kIni = "; top\r\n[A]\r\nx=1\r\ny=2\r\n\r\n[B]\nx=3\n[C]\nx=4\n";

TEST_F(ExportTest, LinesToFile) {
  const std::string all = "x=1\r\nx=3\nx=4\n";
  struct Case {
    const char* what;
    std::vector<std::string> params;   // tokens 3 to 5
    Switches sw;
    std::optional<std::string> before; // OUT.TXT before the call
    std::optional<std::string> after;  // OUT.TXT after it; none: no such file
    Lines messages;
    int error = 0;
  } cases[] = {
      {"new target", {"[?]", "X=?", "@OUT.TXT"}, {}, std::nullopt, all,
       {"3 Zeilen (X=?) unter Abschnitt [?] in Datei OUT.TXT exportiert."}},
      {"/M2 counts over all sections", {"[?]", "X=?", "@OUT.TXT"}, {.max = 2}, std::nullopt, "x=1\r\nx=3\n",
       {"2 Zeilen (X=?) unter Abschnitt [?] in Datei OUT.TXT exportiert."}},
      {"existing target is kept", {"[?]", "X=?", "@OUT.TXT"}, {}, "old\n", "old\n",
       {"Fehler: Datei: OUT.TXT existiert bereits."}, 22},
      {"/A appends", {"[B]", "X=?", "@OUT.TXT"}, {.append = true}, "old\n", "old\nx=3\n",
       {"1 Zeilen (X=?) unter Abschnitt [B] in Datei OUT.TXT exportiert."}},
      {"/A closes a last line without line end", {"[B]", "X=?", "@OUT.TXT"}, {.append = true}, "o\r\nld",
       "o\r\nld\r\nx=3\n", {"1 Zeilen (X=?) unter Abschnitt [B] in Datei OUT.TXT exportiert."}},
      {"/A closes it also behind a padding of Ctrl-Z", {"[B]", "X=?", "@OUT.TXT"}, {.append = true},
       "o\r\nld" + std::string(128, '\x1A'), "o\r\nld" + std::string(128, '\x1A') + "\r\nx=3\n",
       {"1 Zeilen (X=?) unter Abschnitt [B] in Datei OUT.TXT exportiert."}},
      {"/Ü replaces", {"[?]", "X=?", "@OUT.TXT"}, {.overwrite = true}, "old\n", all,
       {"3 Zeilen (X=?) unter Abschnitt [?] in Datei OUT.TXT exportiert."}},
      {"/F replaces", {"[?]", "X=?", "@OUT.TXT"}, {.force = true}, "old\n", all,
       {"3 Zeilen (X=?) unter Abschnitt [?] in Datei OUT.TXT exportiert."}},
      {"no @", {"[A]", "X=?", "OUT.TXT"}, {}, std::nullopt, std::nullopt,
       {"Fehler: Keine Dateizuweisung mit @DATEINAME erfolgt. (OUT.TXT)"}, 20},
      {"no fitting line leaves an empty target", {"[A]", "Z=?", "@OUT.TXT"}, {.overwrite = true}, "old\n", "",
       {"Fehler: Keine Zeilen (Z=?) unter Abschnitt [A] gefunden."}, 42},
      {"no fitting line under /F", {"[A]", "Z=?", "@OUT.TXT"}, {.force = true}, std::nullopt, "",
       {"Keine Zeilen (Z=?) unter Abschnitt [A] gefunden."}},
      {"no fitting line with /A", {"[A]", "Z=?", "@OUT.TXT"}, {.append = true}, "old", "old",
       {"Fehler: Keine Zeilen (Z=?) unter Abschnitt [A] gefunden."}, 42},
      {"section missing", {"[X]", "X=?", "@OUT.TXT"}, {}, std::nullopt, std::nullopt,
       {"Fehler: Abschnitt: [X] ist nicht vorhanden."}, 41},
      {"section missing under /F", {"[X]", "X=?", "@OUT.TXT"}, {.force = true}, std::nullopt, std::nullopt,
       {"Abschnitt: [X] fehlt, Datei: OUT.TXT nicht erstellt."}},
      {"whole file", {"????", "?=?", "@OUT.TXT"}, {}, std::nullopt, "x=1\r\ny=2\r\nx=3\nx=4\n",
       {"4 Zeilen (?=?) unter Abschnitt ???? in Datei OUT.TXT exportiert."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path("OUT.TXT"));
    if (c.before) Write("OUT.TXT", *c.before);
    std::vector<std::string> tokens = {"ZX"};
    tokens.insert(tokens.end(), c.params.begin(), c.params.end());
    Call(kIni, tokens, c.sw);
    EXPECT_EQ(Read("OUT.TXT"), c.after.value_or("<missing>"));
    EXPECT_EQ(TakeScreenLines(), Shown(c.messages));
    EXPECT_EQ(run::State.lastErrorNumber, c.error);
    EXPECT_EQ(Read("TEST.INI"), kIni);
  }
}

// Source and target are the same file here, so the lines must come out complete although their own
// file is being replaced or extended.
TEST_F(ExportTest, TheIniFileAsItsOwnTarget) {
  Call(kIni, {"ZX", "[?]", "X=?", "@TEST.INI"}, {.overwrite = true});
  EXPECT_EQ(Read("TEST.INI"), "x=1\r\nx=3\nx=4\n");

  // Call writes kIni anew, so this step starts from the full file again and not from the three
  // lines the first step left. The one fitting line of [C] then stands twice.
  Call(kIni, {"ZX", "[C]", "X=?", "@TEST.INI"}, {.append = true});
  EXPECT_EQ(Read("TEST.INI"), kIni + "x=4\n");
}

// Adds a block file and a block size of 200 bytes to the fixture, both given to the engine through
// environment variables.
class EnvironmentExportTest : public ExportTest {
 protected:
  // Members are constructed before SetUp runs, so the guard starts with null and SetUp puts in the
  // real path once the base class has been set up.
  testworld::ScopedEnv file_{"QUENDAL_ENV", nullptr};
  // Figures and FilledBlock have the same 200 written into them, so a change here must be made
  // there too.
  testworld::ScopedEnv size_{"QUENDAL_ENVSIZE", "200"};

  void SetUp() override {
    ExportTest::SetUp();
    setenv("QUENDAL_ENV", Path("SHELL.ENV").c_str(), 1);
  }
};

// The line expected for a block of 200 bytes. Used counts the closing empty string, so Figures(5)
// is a block holding just A=1 and has Free=195.
std::string Figures(int used) {
  return "Environment: Segment=0 Size=200 Used=" + std::to_string(used) + " Free=" + std::to_string(200 - used);
}

TEST_F(EnvironmentExportTest, LinesToTheBlockFile) {
  const std::string ini = "[A]\nA=1\nnosep\n\n[B]\nB = 2\nc=3\n";
  Call(ini, {"ZXE", "[?]", "?=?"}, {.max = 2});
  EXPECT_EQ(Read("SHELL.ENV"), "A=1\0B=2\0\0"s);
  EXPECT_EQ(TakeScreenLines(),
            Shown({Figures(2), Figures(5), "2 Zeilen (?=?) unter Abschnitt [?] in Enviroment exportiert."}));

  // A line without separator counts and shows the figures, but stores nothing.
  Call(ini, {"ZXE", "[a]", "NO?"}, {});
  EXPECT_EQ(Read("SHELL.ENV"), "A=1\0B=2\0\0"s);
  EXPECT_EQ(TakeScreenLines(), Shown({Figures(9), "1 Zeilen (NO?) unter Abschnitt [a] in Enviroment exportiert."}));

  Call(ini, {"ZXE", "[B]", "C=?"}, {});
  EXPECT_EQ(Read("SHELL.ENV"), "A=1\0B=2\0C=3\0\0"s);
  TakeScreenLines();
  EXPECT_EQ(run::State.lastErrorNumber, 0);
}

TEST_F(EnvironmentExportTest, NothingToExport) {
  struct Case {
    const char* what;
    std::vector<std::string> tokens;
    Switches sw;
    Lines messages;
    int error;
  } cases[] = {
      {"section missing", {"ZXE", "[X]", "?"}, {}, {"Fehler: Abschnitt: [X] ist nicht vorhanden."}, 41},
      {"section missing under /F", {"ZXE", "[X]", "?"}, {.force = true}, {"Abschnitt: [X] fehlt !"}, 0},
      {"no fitting line", {"ZXE", "[A]", "Z=?"}, {}, {"Fehler: Keine Zeilen (Z=?) unter Abschnitt [A] gefunden."}, 42},
      {"no fitting line under /F", {"ZXE", "[A]", "Z=?"}, {.force = true},
       {"Keine Zeilen (Z=?) unter Abschnitt [A] gefunden."}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call("[A]\nA=1\n", c.tokens, c.sw);
    EXPECT_EQ(TakeScreenLines(), Shown(c.messages));
    EXPECT_EQ(run::State.lastErrorNumber, c.error);
    EXPECT_EQ(Read("SHELL.ENV"), "<missing>");
  }
}

// A block of 200 bytes whose strings fill it to `used` bytes, one filler
// string first and then the given strings.
std::string FilledBlock(int used, const std::string& strings = "") {
  // An empty block already counts as 2 bytes used, so there is no room for a filler and the given
  // strings are ignored.
  if (used <= 2) return std::string(200, '\0');
  // For used 170 and a string of 33 bytes the filler is 133 long: 2 + 133 + 1 + 33 + 1 = 170.
  const int filler = used - 4 - static_cast<int>(strings.size());   // "F=" + filler + zero + closing zero
  std::string block = "F=" + std::string(static_cast<std::size_t>(filler), 'f') + '\0' + strings;
  block.resize(200, '\0');
  return block;
}

TEST_F(ExportTest, OneLineIntoABlock) {
  const std::string old30 = "A=" + std::string(30, 'x') + '\0';
  struct Case {
    const char* what;
    std::string line;
    std::string block;
    bool force = false;
    char separator = '=';
    std::optional<std::string> stored;        // the string added at the end, none: block unchanged
    Lines messages;
    int error = 0;
  } cases[] = {
      {"blanks around the separator", "TEMP = C:\\TMP", FilledBlock(2), false, '=', "TEMP=C:\\TMP\0"s, {Figures(2)}},
      {"name in capitals, trailing blanks kept", "temp=  x  ", FilledBlock(2), false, '=', "TEMP=x  \0"s,
       {Figures(2)}},
      {"separator of /W", "a:b=c", FilledBlock(2), false, ':', "A=b=c\0"s, {Figures(2)}},
      {"no separator", "just text", FilledBlock(2), false, '=', std::nullopt, {Figures(2)}},
      // need 1 + 5 = 6 with 5 bytes free.
      {"full", "B=12345", FilledBlock(195), false, '=', std::nullopt,
       {Figures(195), "Fehler: Kein Platz mehr im Enviroment !"}, 99},
      {"full under /F", "B=12345", FilledBlock(195), true, '=', std::nullopt,
       {Figures(195), "Kein Platz mehr im Enviroment !"}},
      // free 10 + need 4 is below a tenth of the size, not below a twentieth.
      {"nearly full", "B=123", FilledBlock(190), false, '=', "B=123\0"s,
       {Figures(190), "Wenig Platz im Enviroment !"}},
      // free 6 + need 2 is below a twentieth: the figures count as implausible.
      {"implausible figures", "B=1", FilledBlock(194), false, '=', std::nullopt,
       {Figures(194), "Wenig Platz im Enviroment !", "Fehler: Fehler beim Zugriff auf das Enviroment !"}, 99},
      // Name and value alone (1 + 14 with 15 free) would pass; with "=", the zero
      // byte and the zero word behind it the string needs 20 bytes from the end
      // on (184), 4 more than the block has.
      {"room counts the separator and the zero bytes", "B=" + std::string(14, 'v'), FilledBlock(185), false, '=',
       std::nullopt, {Figures(185), "Fehler: Kein Platz mehr im Enviroment !"}, 99},
      // A name the block does not hold needs its whole length: 1 + 30 with 30 free.
      {"new name without room", "C=" + std::string(30, 'y'), FilledBlock(170, old30), false, '=', std::nullopt,
       {Figures(170), "Fehler: Kein Platz mehr im Enviroment !"}, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run::ResetRunState();
    run::Options.force = c.force;
    run::Options.separator = c.separator;
    std::string block = c.block;
    const bool changed = engine::SetVariableInBlock(block, c.line) == engine::VariableOutcome::kStored;
    EXPECT_EQ(TakeScreenLines(), Shown(c.messages));
    EXPECT_EQ(run::State.lastErrorNumber, c.error);
    std::string expected = c.block;
    if (c.stored) {
      // In place of the closing empty string.
      const std::size_t end = c.block[0] == '\0' ? 0 : c.block.find("\0\0"s) + 1;
      expected.replace(end, c.stored->size(), *c.stored);
    }
    EXPECT_EQ(block, expected);
    EXPECT_EQ(changed, c.stored.has_value());
  }
}

TEST_F(ExportTest, ValueTheBlockHoldsCountsTowardsTheRoom) {
  // 1 + 30 - 30 with 30 free: replacing the value needs no more room.
  const std::string old30 = "A=" + std::string(30, 'x') + '\0';
  std::string block = FilledBlock(170, old30);
  EXPECT_EQ(engine::SetVariableInBlock(block, "A=" + std::string(30, 'y')), engine::VariableOutcome::kStored);
  EXPECT_EQ(block, FilledBlock(170, "A=" + std::string(30, 'y') + '\0'));
  EXPECT_EQ(TakeScreenLines(), Shown({Figures(170)}));
}

TEST_F(ExportTest, QuietLeavesTheFiguresOutOfTheLog) {
  xLog::logEnabled = true;
  xLog::xOpenLog(Path("RUN.LOG"));
  std::string block = FilledBlock(2);
  engine::SetVariableInBlock(block, "A=1");
  run::Options.quietPlus = true;
  engine::SetVariableInBlock(block, "B=2");
  xLog::xCloseLog();

  const std::string log = Read("RUN.LOG");
  EXPECT_NE(log.find("Environment: Segment=0 Size=200 Used=2 Free=198"), std::string::npos) << log;
  EXPECT_EQ(log.find("Used=5"), std::string::npos) << log;
  EXPECT_EQ(block.substr(0, 9), "A=1\0B=2\0\0"s);
}

}  // namespace
