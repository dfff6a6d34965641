// Batch mode on a terminal: the status bar under /Q as drawn and erased, the
// bar moving below an echoed text, and the bell and error number of /F+.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver/batch.h"
#include "platform/console.h"
#include "platform/test_world.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"
#include "screen/screen.h"
#include "support/log.h"

namespace {

const std::string kEmptyCell = "\xE2\x96\x91";    // code 176
const std::string kFilledCell = "\xE2\x96\x93";   // code 178

// Runs of a glyph in the terminal bytes: the longest one and the last one.
struct Runs {
  int longest = 0;
  int last = 0;
  std::size_t lastEnd = std::string::npos;   // byte after the last run
};

Runs RunsOf(const std::string& out, const std::string& glyph) {
  Runs runs;
  for (std::size_t pos = out.find(glyph); pos != std::string::npos; pos = out.find(glyph, pos)) {
    int n = 0;
    while (out.compare(pos, glyph.size(), glyph) == 0) {
      ++n;
      pos += glyph.size();
    }
    runs.longest = std::max(runs.longest, n);
    runs.last = n;
    runs.lastEnd = pos;
  }
  return runs;
}

class BatchTerminalTest : public testfix::IniFileTest {
 protected:
  void SetUp() override {
    IniFileTest::SetUp();
    setenv("TERM", "xterm-256color", 1);
    setenv("NO_COLOR", "1", 1);   // the text without colour sequences
    platform::console::CaptureForTests(platform::console::Sink::Terminal, &screen_);
    xCrt::InitScreen();
    run::FreeSpace = 1048576;
    Write("A.INI", "[S]\n");
  }
  void TearDown() override {
    xLog::ResetLog();
    testworld::ReleaseConsole();
    unsetenv("NO_COLOR");
    IniFileTest::TearDown();
  }
  bool RowIsBlank(int row) {
    for (int col = 1; col <= 80; ++col)
      if (xCrt::GetCell(col, row).ch != U' ') return false;
    return true;
  }
};

TEST_F(BatchTerminalTest, QuietBarFillsByLineCharactersAndItsRowIsErasedAtTheEnd) {
  // Ten lines of 20 characters: the line ends count in the size but not in
  // the progress, so the bar stops short of 40 cells.
  struct Case {
    const char* lineEnd;
    int filled;
  } cases[] = {{"\r\n", 36}, {"\n", 38}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filled);
    Write("A.INI", "[S]\n");
    std::string control;
    for (int i = 1; i <= 5; ++i) {
      control += "A.INI ZA [S] k=0000" + std::to_string(i) + c.lineEnd;
      control += ";" + std::string(19, 'x') + c.lineEnd;
    }
    Write("CTRL.TXT", control);
    run::ResetRunState();
    run::FreeSpace = 1048576;
    run::Options.quiet = true;
    xCrt::InitScreen();
    screen_.clear();

    driver::RunControlFile("CTRL.TXT");

    const Runs empty = RunsOf(screen_, kEmptyCell);
    const Runs filled = RunsOf(screen_, kFilledCell);
    EXPECT_EQ(empty.longest, 40);
    EXPECT_LT(screen_.find(kEmptyCell), screen_.find(kFilledCell));
    EXPECT_EQ(filled.last, c.filled);
    EXPECT_EQ(filled.longest, c.filled);
    ASSERT_NE(filled.lastEnd, std::string::npos);
    EXPECT_NE(screen_.find(std::string(79, ' '), filled.lastEnd), std::string::npos) << "row not erased";
    EXPECT_TRUE(RowIsBlank(1));
    EXPECT_EQ(xCrt::WhereX(), 1);
    EXPECT_EQ(xCrt::WhereY(), 1);
    EXPECT_EQ(Read("A.INI"), "[S]\nk=00001\nk=00002\nk=00003\nk=00004\nk=00005\n");
  }
}

TEST_F(BatchTerminalTest, BarGoesOnBelowAnEchoedText) {
  Write("CTRL.TXT", "A.INI ZA [S] k=00001\r\n/ECHO=Hallo\r\n;" + std::string(40, 'x') + "\r\n");
  run::Options.quiet = true;
  driver::RunControlFile("CTRL.TXT");

  EXPECT_EQ(xCrt::DumpScreen().substr(0, 6), "Hallo\n");
  EXPECT_TRUE(RowIsBlank(2));
  EXPECT_EQ(xCrt::WhereY(), 2);
  const std::size_t echoed = screen_.find("Hallo");
  ASSERT_NE(echoed, std::string::npos);
  EXPECT_EQ(RunsOf(screen_.substr(echoed), kEmptyCell).longest, 40) << "no new bar after the text";
}

TEST_F(BatchTerminalTest, ForcedLineWarnsWithoutBellAndLeavesTheErrorNumber) {
  Write("CTRL.TXT", "A.INI QQ /F+\n");
  driver::RunControlFile("CTRL.TXT");
  EXPECT_NE(screen_.find("Warnung: Orginal Aufrufparameter : A.INI QQ /F+"), std::string::npos) << screen_;
  EXPECT_EQ(screen_.find('\a'), std::string::npos);
  EXPECT_EQ(run::State.lastErrorNumber, 0);
  EXPECT_FALSE(run::Options.force);
  EXPECT_FALSE(run::State.forceOverride);

  // The same line without the override is an error with a bell.
  screen_.clear();
  Write("CTRL.TXT", "A.INI QQ\n");
  driver::RunControlFile("CTRL.TXT");
  EXPECT_NE(screen_.find("Fehler: Orginal Aufrufparameter : A.INI QQ\a"), std::string::npos) << screen_;
  EXPECT_EQ(run::State.lastErrorNumber, 99);
}

}  // namespace
