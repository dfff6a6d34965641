// The help screen on a captured terminal and in plain output: what it shows,
// the printed help text, the screen given back with the closing lines, and
// exit code 51.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/screens.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/scratch_dir.h"
#include "platform/test_world.h"
#include "run/runstate.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/scrstack.h"
#include "support/cp437.h"
#include "support/strings.h"
#include "ui/selectbox.h"
#include "ui/terminal_replay.h"
#include "ui/windows.h"

namespace {

namespace console = platform::console;

// A line end at the very end adds no empty line: "a\n" gives one line, "a\n\n" gives two. The line
// counts below rely on this.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Six lines, the last one empty; the five contact lines follow them directly on the screen and in
// plain output.
const std::vector<std::string> kClosingLines = {
    "Der Autor lehnt jegliche - explizite und implizierte - Haftung für",
    "diese Software ab. Siehe auch die Lizenzbestimmungen in QUENDAL.TXT",
    "",
    "Für weitere Informationen lesen Sie die beiliegende Dokumentation QUENDAL.TXT",
    "oder kontaktieren Sie:",
    "",
};

class HelpScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_ = (dir_ / "LPT1.TXT").string();
    setenv("QUENDAL_LPT1", printer_.c_str(), 1);
    unsetenv("TERM");   // the plain ANSI sequences the replay reads
    unsetenv("NO_COLOR");
    run::ResetRunState();
    run::TitleLine = "Quendal Test";
  }

  void TearDown() override {
    testworld::ReleaseConsole();
    unsetenv("QUENDAL_LPT1");
  }

  // The capture comes first, so that what the set-up writes already lands in output_. The resets
  // clear windows, keys and saved screens left by an earlier start, as one test may call this
  // twice.
  void StartScreen(console::Sink sink, int rows = 25) {
    console::CaptureForTests(sink, &output_, rows);
    xCrt::InitScreen();
    xWin::ResetWindows();
    xKeyb::ResetKeyboard();
    xScr::InitScreenStack();
    xSBox::ResetSelectBox();
    xCrt::WriteText("$ quendal ?\r\n");   // what the terminal showed before
    driver::ShowBanner();
  }

  // Runs the help screen and returns its exit code.
  int Show(const std::string& keys) {
    console::ScriptKeysForTests(keys);
    try {
      driver::ShowHelpScreen();
    } catch (const platform::ProgramExit& exit) {
      return exit.code;
    }
    // The help screen is expected to leave by ProgramExit; a plain return gives -1, which differs
    // from the 51 the tests ask for.
    return -1;
  }

  // A file that does not exist reads as an empty string, so "" also means that nothing was
  // printed.
  std::string Printed() const {
    std::ifstream f(printer_, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

  testworld::ScratchDir scratch_;
  const std::filesystem::path dir_ = scratch_.path();
  std::string printer_;
  std::string output_;
};

TEST_F(HelpScreenTest, PrintKeyPrintsTheWholeHelpTextWithoutMarksEndingWithAFormFeed) {
  for (const std::string key : {"d", "D"}) {
    SCOPED_TRACE(key);
    std::filesystem::remove(printer_);
    StartScreen(console::Sink::Terminal);
    EXPECT_EQ(Show(key), 51);
    EXPECT_EQ(run::State.lastErrorNumber, 51);

    const std::string printed = Printed();
    EXPECT_EQ(printed.find('~'), std::string::npos);
    ASSERT_GE(printed.size(), 2u);
    EXPECT_EQ(printed.substr(printed.size() - 2), "\f\n");
    const std::vector<std::string> lines = SplitLines(printed);
    ASSERT_EQ(lines.size(), 80u);   // title, 78 help lines, form feed
    EXPECT_EQ(lines[0], "Quendal Test");
    EXPECT_EQ(lines[2], "Syntax: QUENDAL [@]INI-Datei [Kommando] [Paramter1]..[Paramter9] [Optionen]");
    EXPECT_EQ(lines[4], "Kommandos: AA = Abschnitt anhängen Parameter: Abschnitt");
    EXPECT_EQ(lines[54], "           /W = Wildcards und Trennzeichen definieren (Std. ist /W#?=)");
    // Far below the first page.
    EXPECT_EQ(lines[71], "  QUENDAL.TXT oder kontaktieren Sie:");
    EXPECT_EQ(lines[78], "");
    EXPECT_EQ(lines[79], "\f");
  }
}

TEST_F(HelpScreenTest, TerminalShowsTheHelpWindowAndGivesTheScreenBackWithTheClosingLines) {
  StartScreen(console::Sink::Terminal);
  const std::string before = xCrt::DumpScreen(false);
  EXPECT_EQ(Show(""), 51);
  EXPECT_EQ(Printed(), "");
  // The screen saved for the help window has been taken off the stack again.
  EXPECT_EQ(xScr::StackDepth(), 0);

  const std::vector<replay::Frame> frames = replay::FullScreenFrames(output_);
  ASSERT_EQ(frames.size(), 1u);
  const replay::Frame& f = frames[0];
  EXPECT_EQ(f.Text(1, 1, 12), "Quendal Test");
  EXPECT_EQ(f.Text(2), std::string(80, ' '));
  EXPECT_EQ(f.Text(3, 1, 18), "╒═╡ Onlinehilfe ╞═");
  EXPECT_EQ(f.Text(5, 1, 78),
            "│Syntax: QUENDAL [@]INI-Datei [Kommando] [Paramter1]..[Paramter9] [Optionen]  ");
  // Column 1 is the border, so column 10 is the Q of "QUENDAL" and column 4 the n of "Syntax". The
  // marks themselves take up no column.
  EXPECT_EQ(f.At(10, 5).attr, 0x0F);   // between the marks: white
  EXPECT_EQ(f.At(4, 5).attr, 0x07);
  EXPECT_EQ(f.Text(25, 1, 76),
            "╘ ▲▼ BILD▲ BILD▼ Zeile wechseln, Onlinehilfe drucken, ESC zum Beenden ══════");
  EXPECT_EQ(f.Text(25, 79, 79), "╛");
  // Highlighted: the two arrows, then "BILD▲ BILD▼" up to "%".
  for (int col : {3, 4, 6, 16}) EXPECT_EQ(f.At(col, 25).attr, 0x0F) << col;
  // Column 5 is the blank after the arrows, 17 the blank after "BILD▼" and 18 the Z of "Zeile".
  for (int col : {5, 17, 18}) EXPECT_EQ(f.At(col, 25).attr, 0x07) << col;

  // The screen as before, the closing lines and the contact block below it.
  std::vector<std::string> expected = SplitLines(before);
  // Keeps the top three rows of the earlier screen; with six closing and five contact lines that
  // makes 14 rows to compare.
  expected.resize(3);
  expected.insert(expected.end(), kClosingLines.begin(), kClosingLines.end());
  // Brings the contact lines into the form of the dump: UTF-8 without blanks at the end.
  for (int i = 1; i <= 5; ++i) expected.push_back(xConvert::ToDisplayUtf8(xConvert::TrimRight(driver::ContactLine(i))));
  std::vector<std::string> shown = SplitLines(xCrt::DumpScreen(false));
  // Drops the rows below the expected text, which are not part of the comparison.
  shown.resize(expected.size());
  EXPECT_EQ(shown, expected);
}

TEST_F(HelpScreenTest, TerminalOfFewerRowsGetsAWindowThatFits) {
  StartScreen(console::Sink::Terminal, 20);
  EXPECT_EQ(Show(""), 51);
  const std::vector<replay::Frame> frames = replay::FullScreenFrames(output_, 20);
  ASSERT_EQ(frames.size(), 1u);
  const replay::Frame& f = frames[0];
  EXPECT_EQ(f.Text(1, 1, 12), "Quendal Test");
  EXPECT_EQ(f.Text(3, 1, 18), "╒═╡ Onlinehilfe ╞═");
  // The window still begins in row 3, but its bottom edge moves up from row 25 to 20, which puts
  // the down arrow in row 19.
  EXPECT_EQ(f.Text(19, 79, 79), "↓");
  EXPECT_EQ(f.Text(20, 1, 10), "╘ ▲▼ BILD▲");
  EXPECT_EQ(f.Text(20, 79, 79), "╛");
}

TEST_F(HelpScreenTest, PlainOutputPrintsTheHelpLinesWithoutMarks) {
  StartScreen(console::Sink::Plain);
  // Drops the prompt and the banner that StartScreen wrote, so that index 0 is the first help
  // line. The syntax line is therefore at 1 here and at 2 in the printout, which has a title.
  output_.clear();
  EXPECT_EQ(Show(""), 51);
  const std::vector<std::string> lines = SplitLines(output_);
  // 78 help lines, 6 closing lines and 5 contact lines: 89 in all, with the closing lines at 78 to
  // 83.
  ASSERT_EQ(lines.size(), 78u + kClosingLines.size() + 5u);
  EXPECT_EQ(output_.find('~'), std::string::npos);
  EXPECT_EQ(lines[1], "Syntax: QUENDAL [@]INI-Datei [Kommando] [Paramter1]..[Paramter9] [Optionen]");
  EXPECT_EQ(lines[77], "");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 78, lines.begin() + 84), kClosingLines);
  // Plain output must carry no escape sequences, as it may go to a file or a pipe.
  EXPECT_EQ(output_.find("\x1b"), std::string::npos);
  EXPECT_EQ(Printed(), "");
}

}  // namespace
