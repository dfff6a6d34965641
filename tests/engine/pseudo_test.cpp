// The pseudo-commands: the tone of /BEEP from its tokens, the text of /ECHO=,
// the dots and the key prompt of /DELAY=, and the interpreter, messages and
// error numbers of /SHELL=.
#include "engine/pseudo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/handlers.h"
#include "platform/console.h"
#include "platform/test_world.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"
#include "support/log.h"

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time during a test cannot distort the
// result.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Tests start with plain output, read through TakeScreenLines. Those that need the bell or cursor
// movement call CaptureTerminal first and then read terminal_.
class PseudoTest : public testfix::IniFileTest {
 protected:
  // Output as a terminal receives it, for the bell and the dots that plain
  // output leaves out.
  void CaptureTerminal() {
    // The console is given a pointer to a member of this fixture; the screen is set up afterwards,
    // so its output already goes there.
    platform::console::CaptureForTests(platform::console::Sink::Terminal, &terminal_);
    xCrt::InitScreen();
  }
  void TearDown() override {
    // Directs the output back to the plain buffer before the base class cleans up, so the console
    // does not keep a pointer to terminal_ after the fixture is gone.
    platform::console::CaptureForTests(platform::console::Sink::Plain, &screen_);
    testfix::IniFileTest::TearDown();
  }

  void MakeExecutable(const std::string& name, const std::string& content) {
    Write(name, content);
    chmod(Path(name).c_str(), 0755);
  }

  // A member rather than a local, so the terminal type is set before a test body runs and stays
  // for its whole length.
  testworld::ScopedEnv term_{"TERM", "xterm-256color"};
  std::string terminal_;
};

// Token 2 is joined to what follows /BEEP, so "/BEEP1000" and ",50" read as "1000,50". A part that
// is absent takes its default of 440 or 300. A part that is present but empty, no number, negative
// or, like 70000, too large becomes 0: "/BEEP880," gives a length of 0, not 300.
TEST(BeepTone, FromTheTokens) {
  struct Case {
    const char* token1;
    const char* token2;
    int frequency, milliseconds;
  } cases[] = {
      {"/BEEP", "", 440, 300},
      {"/BEEP880", "", 880, 300},
      {"/beep", "880,100", 880, 100},
      {"/BEEP", " 1000 , 50 ", 1000, 50},
      {"/BEEP1000", ",50", 1000, 50},
      {"/BEEP880,", "", 880, 0},
      {"/BEEPabc", "", 0, 300},
      {"/BEEP", "-5,-5", 0, 0},
      {"/BEEP", "70000", 0, 300},
      // Cut to 20 characters before the inner blanks go.
      {"/BEEP", "880,              100", 880, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.token1) + " " + c.token2);
    const engine::BeepTone tone = engine::ParseBeep(c.token1, c.token2);
    EXPECT_EQ(tone.frequency, c.frequency);
    EXPECT_EQ(tone.milliseconds, c.milliseconds);
  }
}

TEST_F(PseudoTest, BeepRingsAbove18HertzAndAlwaysWaits) {
  CaptureTerminal();
  for (const char* frequency : {"19,120", "18,120"}) {
    SCOPED_TRACE(frequency);
    // Emptied each round; otherwise the bell from 19 Hz would still be found in the round with 18.
    terminal_.clear();
    SetTokens({"/BEEP", frequency});
    const auto start = Clock::now();
    engine::BeepCommand();
    // The wait of 120 ms is due with or without the bell. The bound is a little lower to leave
    // room for timer tolerance.
    EXPECT_GE(SecondsSince(start), 0.1);
    EXPECT_EQ(terminal_.find('\a') != std::string::npos, std::string(frequency) == "19,120") << terminal_;
  }
}

TEST_F(PseudoTest, EchoWritesAllTokensPastTheMessageRoutes) {
  xLog::logEnabled = true;
  xLog::xOpenLog(Path("RUN.LOG"));
  run::Options.quiet = true;
  SetTokens({"/ECHO=$Preis:", "100%"});
  engine::EchoText();
  // The marks are plain characters here; the 18 empty tokens leave their blanks.
  EXPECT_EQ(TakeScreenLines(), Lines{"$Preis: 100%" + std::string(18, ' ')});
  xLog::xCloseLog();
  EXPECT_EQ(Read("RUN.LOG").find("Preis"), std::string::npos);

  SetTokens({"/ECHO="});
  engine::EchoText();
  EXPECT_EQ(TakeScreenLines(), Lines{std::string(19, ' ')});
}

// The dot has to be searched in the raw terminal output because it is erased again by the time the
// command returns. The screen then shows the cursor back in column 1 on an empty cell, and no key
// prompt was written.
TEST_F(PseudoTest, DelayShowsADotPerSecondAndErasesThem) {
  CaptureTerminal();
  SetTokens({"/DELAY= 1 "});
  const auto start = Clock::now();
  engine::DelaySeconds();
  EXPECT_GE(SecondsSince(start), 0.95);
  EXPECT_NE(terminal_.find("\xE2\x88\x99"), std::string::npos) << "the dot, character 249";
  EXPECT_EQ(xCrt::WhereX(), 1);
  EXPECT_EQ(xCrt::GetCell(1, xCrt::WhereY()).ch, U' ');
  EXPECT_EQ(terminal_.find("Bitte"), std::string::npos);
}

// Zero, an empty value, text and a negative number are all treated as no delay given. One key is
// scripted, so ended input proves that it was consumed, and the time bound proves that no second
// was waited out.
TEST_F(PseudoTest, DelayWithoutSecondsWaitsForAKey) {
  for (const char* token : {"/DELAY=0", "/DELAY=", "/DELAY=abc", "/DELAY=-3"}) {
    SCOPED_TRACE(token);
    platform::console::ScriptKeysForTests("x");
    SetTokens({token});
    const auto start = Clock::now();
    engine::DelaySeconds();
    EXPECT_LT(SecondsSince(start), 0.9);
    EXPECT_EQ(TakeScreenLines(), Lines{Shown("Bitte beliebige Taste dr\x81" "cken.")});
    EXPECT_TRUE(platform::console::KeyInputEnded()) << "the key was taken";
  }
}

TEST_F(PseudoTest, ShellRunsTheCommandThroughTheInterpreter) {
  std::filesystem::create_directories(Path("bin"));
  std::filesystem::create_symlink("/bin/sh", Path("bin/sh"));
  testworld::ScopedEnv path("PATH", Path("bin").c_str());
  testworld::ScopedEnv comspec("COMSPEC", nullptr);

  run::Tokens[1] = "/SHELL=echo ran > out.txt";
  engine::RunShellCommand();
  EXPECT_EQ(Read("out.txt"), "ran\n");
  EXPECT_EQ(run::Token(1), "echo ran > out.txt");
  EXPECT_EQ(TakeScreenLines(),
            Lines{"DOS-Shell (" + Path("bin/sh") + ") Aufruf mit Parameter: echo ran > out.txt"});
  EXPECT_EQ(run::State.lastErrorNumber, 0);

  run::Tokens[1] = "/shell=exit 3";
  engine::RunShellCommand();
  EXPECT_EQ(TakeScreenLines(), (Lines{"DOS-Shell (" + Path("bin/sh") + ") Aufruf mit Parameter: exit 3",
                                      Shown("Fehler: Bei Ausf\x81hrung COMMAND.COM /Cexit 3 (3)")}));
  EXPECT_EQ(run::State.lastErrorNumber, 71);
}

TEST_F(PseudoTest, ShellInterpreterChoice) {
  MakeExecutable("mysh", "#!/bin/sh\necho mine > used.txt\nexec /bin/sh \"$@\"\n");
  MakeExecutable("noshell", "this is no program\n");
  std::filesystem::create_directories(Path("bin"));
  std::filesystem::create_symlink("/bin/sh", Path("bin/sh"));
  struct Case {
    const char* what;
    std::optional<std::string> comspec;
    std::string path;
    std::string interpreter;   // empty: none found
    int error;
  } cases[] = {
      {"COMSPEC names an executable file", Path("mysh"), "", Path("mysh"), 0},
      {"COMSPEC names a directory", Path("bin"), Path("bin"), Path("bin/sh"), 0},
      {"COMSPEC names a missing file", Path("gone"), Path("bin"), Path("bin/sh"), 0},
      {"no COMSPEC, sh along PATH", std::nullopt, "/nowhere:" + Path("bin"), Path("bin/sh"), 0},
      {"empty PATH", std::nullopt, "", "", 70},
      // sh lies in the current directory's bin: relative entries are passed over.
      {"relative PATH entries", std::nullopt, ".:bin::", "", 70},
      {"a start failure", Path("noshell"), "", Path("noshell"), 71},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run::ResetRunState();
    std::filesystem::remove(Path("used.txt"));
    testworld::ScopedEnv comspec("COMSPEC", c.comspec ? c.comspec->c_str() : nullptr);
    testworld::ScopedEnv path("PATH", c.path.c_str());
    EXPECT_EQ(engine::ShellInterpreter(), c.interpreter);

    run::Tokens[1] = "/SHELL=true";
    engine::RunShellCommand();
    Lines expected = {"DOS-Shell (" + c.interpreter + ") Aufruf mit Parameter: true"};
    if (c.error == 70) expected.push_back("Fehler: COMMAND.COM nicht gefunden.");
    if (c.error == 71) expected.push_back(Shown("Fehler: Bei Ausf\x81hrung COMMAND.COM /Ctrue (127)"));
    EXPECT_EQ(TakeScreenLines(), expected);
    EXPECT_EQ(run::State.lastErrorNumber, c.error);
    EXPECT_EQ(Read("used.txt"), c.interpreter == Path("mysh") ? "mine\n" : "<missing>");
  }
}

}  // namespace
