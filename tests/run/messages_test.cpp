// The message routes under /Q, /Q+, /L, /T and the batch force override.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/console.h"
#include "platform/scratch_dir.h"
#include "platform/test_world.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "screen/screen.h"
#include "support/log.h"

namespace {

namespace fs = std::filesystem;
using platform::console::Sink;

class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old = fs::current_path();
    fs::current_path(dir);
    Capture(Sink::Plain);
    run::ResetRunState();
    xLog::ResetLog();
  }
  void TearDown() override {
    xLog::ResetLog();
    fs::current_path(old);
    testworld::ReleaseConsole();
  }
  void Capture(Sink kind) {
    out.clear();
    platform::console::CaptureForTests(kind, &out);
    xCrt::InitScreen();
  }
  static std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  testworld::ScratchDir scratch;
  const fs::path dir = scratch.path();
  fs::path old;
  std::string out;
};

TEST_F(MessagesTest, KindsBuildTheirTextsAndNumbers) {
  struct Case {
    run::ErrorKind kind;
    std::string text, shown;
    int number;
    int given = 0;   // the number handed in beside the kind
  } cases[] = {
      {run::kErrSectionPresent, "[Abc]", "Fehler: Abschnitt: [Abc] ist bereits vorhanden.", 40},
      {run::kErrSectionMissing, "[Abc]", "Fehler: Abschnitt: [Abc] ist nicht vorhanden.", 41},
      {run::kErrFileMissing, "c:\\ini\\test.ini", "Fehler: Datei: C:\\INI\\TEST.INI nicht gefunden.", 21},
      {run::kErrIniFileMissing, "a.ini", "Fehler: Datei: A.INI nicht gefunden.", 12},
      {run::kErrNoFileAssigned, "ziel", "Fehler: Keine Dateizuweisung mit @DATEINAME erfolgt. (ZIEL)", 20},
      {run::kErrSectionNotUnique, "[a?]", "Fehler: Abschnittsname mu\xC3\x9F eindeutig sein. ([A?])", 43},
      {run::kErrText, "frei", "Fehler: frei", 99},
      {run::kErrText, "Zeile fehlt", "Fehler: Zeile fehlt", 42, 42},
      // A kind brings its own number; one handed in beside it does not count.
      {run::kErrSectionMissing, "[A]", "Fehler: Abschnitt: [A] ist nicht vorhanden.", 41, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    out.clear();
    run::State.lastErrorNumber = 0;
    run::ReportError(c.kind, c.text, c.given);
    EXPECT_EQ(out, c.shown + "\n");
    EXPECT_EQ(run::State.lastErrorNumber, c.number);
    EXPECT_EQ(run::State.exitStatus, c.number);
  }
}

TEST_F(MessagesTest, BellOnlyWithoutSlashTAndWithoutOverride) {
  Capture(Sink::Terminal);
  run::ReportError(run::kErrText, "x");
  EXPECT_NE(out.find('\a'), std::string::npos);

  Capture(Sink::Terminal);
  run::Options.noErrorBeep = true;
  run::ReportError(run::kErrText, "x");
  EXPECT_EQ(out.find('\a'), std::string::npos);

  Capture(Sink::Plain);
  run::Options.noErrorBeep = false;
  run::State.forceOverride = true;
  run::State.lastErrorNumber = 0;
  run::ReportError(run::kErrText, "x");
  EXPECT_EQ(out, "Warnung: x\n");
  EXPECT_EQ(run::State.lastErrorNumber, 0);   // an override never sets 99
}

TEST_F(MessagesTest, QuietOpensTheErrorFileOnTheFirstError) {
  run::Options.quiet = true;
  run::ShowInfo("vorher");
  EXPECT_FALSE(fs::exists("QUENDAL.ERR"));
  run::ReportError(run::kErrText, "Zeile: $x% nicht gefunden.");
  run::ShowInfo("Bearbeite Datei: $B.INI% ");
  run::State.forceOverride = true;
  run::ReportError(run::kErrText, "weich");
  xLog::xCloseLog();
  EXPECT_EQ(out, "");
  EXPECT_TRUE(run::State.errorFileUsed);
  std::string err = Read("QUENDAL.ERR");
  std::vector<std::string> texts;
  std::istringstream lines(err);
  for (std::string l; std::getline(lines, l);) texts.push_back(l.substr(20));
  EXPECT_EQ(texts, (std::vector<std::string>{"Logfile erstellt", "Fehler: Zeile: x nicht gefunden.",
                                             "Bearbeite Datei: B.INI ", "Warnung: weich"}));
}

TEST_F(MessagesTest, QuietPlusShowsErrorsButNoInformation) {
  run::Options.quietPlus = true;
  run::ShowInfo("info");
  run::ReportError(run::kErrText, "kaputt");
  run::ShowWarningLine("Warnung: achtung");
  EXPECT_EQ(out, "Fehler: kaputt\nWarnung: achtung\n");
  EXPECT_FALSE(fs::exists("QUENDAL.ERR"));
}

TEST_F(MessagesTest, LogReceivesInformationWithoutMarks) {
  xLog::logEnabled = true;
  xLog::xOpenLog("run.log");
  run::ShowInfo("Zeile: $a=1% unter Abschnitt $[A]% angehangen.");
  xLog::xCloseLog();
  EXPECT_EQ(out, "Zeile: a=1 unter Abschnitt [A] angehangen.\n");
  std::string log = Read("run.log");
  EXPECT_NE(log.find(" Zeile: a=1 unter Abschnitt [A] angehangen.\n"), std::string::npos);
}

TEST_F(MessagesTest, EveryRouteCutsItsTextAt255) {
  // A message is at most 255 bytes, whichever route shows it.
  const std::string text = "Warnung: " + std::string(300, 'x');
  run::ShowInfo(text);
  run::ShowWarningLine(text);
  run::ReportError(run::kErrText, std::string(300, 'y'));
  EXPECT_EQ(out, text.substr(0, 255) + "\n" + text.substr(0, 255) + "\n" + "Fehler: " + std::string(255, 'y') + "\n");
}

TEST_F(MessagesTest, WarningLineSetsNinetyNineOnlyWhenUnset) {
  run::ShowWarningLine("Warnung: a");
  EXPECT_EQ(run::State.lastErrorNumber, 99);
  run::State.lastErrorNumber = 42;
  run::ShowWarningLine("Warnung: b");
  EXPECT_EQ(run::State.lastErrorNumber, 42);
}

TEST_F(MessagesTest, FileStatusLineIsOneLineBegunAgainForAReloadAndSilentUnderQuiet) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "/Q" : "talkative");
    Capture(Sink::Plain);
    run::Options.quiet = quiet;
    run::BeginFileStatus("W.INI");
    run::ContinueFileStatus("geladen.", true);
    run::BeginFileStatusAgain("W.INI");
    run::ContinueFileStatus("neu geladen.", true);
    // The model holds what a terminal shows: the reload's line in place of the first.
    const std::string screen = xCrt::DumpScreen();
    EXPECT_EQ(screen.substr(0, screen.find('\n')), quiet ? "" : "Bearbeite Datei: W.INI neu geladen.");
    EXPECT_EQ(out.empty(), quiet);
  }
}

}  // namespace
