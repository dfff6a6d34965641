// Tests of the screen save stack, the cursor-shape slot, the title line and
// the progress bar.
#include "screen/scrstack.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/errors.h"
#include "platform/test_world.h"
#include "screen/screen.h"

namespace {

namespace console = platform::console;
using xScr::CursorShape;

// Each test starts with a plain sink, and what the console writes collects in output_. Tests that
// compare escape sequences call Capture again with the Terminal sink first.
class ScrStackTest : public ::testing::Test {
 protected:
  void SetUp() override { Capture(console::Sink::Plain); }
  void TearDown() override { testworld::ReleaseConsole(); }
  // Screen and stack outlive a single test, so both are set up anew here. The overflow test leaves
  // 15 entries behind, and without a reset the next test's first push would end the program.
  void Capture(console::Sink kind) {
    output_.clear();
    console::CaptureForTests(kind, &output_, 25);
    xCrt::InitScreen();
    xScr::InitScreenStack();
  }

  // Everything a pop must give back.
  struct State {
    std::string cells;
    xCrt::Rect window;
    int x, y;
    std::uint8_t attr;
  };
  static State Snapshot() {
    // The values follow the field order of State. x and y are both int, so swapping them would
    // still compile.
    return {xCrt::DumpScreen(true), xCrt::ConsoleWindow(), xCrt::WhereX(), xCrt::WhereY(), xCrt::CurrentAttribute()};
  }
  static void ExpectState(const State& s) {
    EXPECT_EQ(xCrt::DumpScreen(true), s.cells);
    EXPECT_EQ(xCrt::ConsoleWindow().left, s.window.left);
    EXPECT_EQ(xCrt::ConsoleWindow().top, s.window.top);
    EXPECT_EQ(xCrt::ConsoleWindow().right, s.window.right);
    EXPECT_EQ(xCrt::ConsoleWindow().bottom, s.window.bottom);
    EXPECT_EQ(xCrt::WhereX(), s.x);
    EXPECT_EQ(xCrt::WhereY(), s.y);
    EXPECT_EQ(xCrt::CurrentAttribute(), s.attr);
  }
  // A window drawn over the screen, changing everything a push saves.
  static void DrawSomething(int n) {
    // n shifts the window, so two calls leave different states: 0 gives 10,5 to 40,12 and 3 gives
    // 13,8 to 43,15. A pop that restored the wrong level would show in ExpectState.
    xCrt::SetConsoleWindow(10 + n, 5 + n, 40 + n, 12 + n);
    xCrt::SetColours(xCrt::White, xCrt::Blue);
    xCrt::ClearConsole();
    xCrt::WriteText("Fenster " + std::to_string(n));
    xCrt::PutText(2, 3, xCrt::Yellow, xCrt::Red, "\xCD\xCD");
  }

  // Members are constructed before SetUp and destroyed after TearDown, so both variables hold from
  // the first Capture until the console is released.
  testworld::ScopedEnv term_{"TERM", "xterm-256color"};
  testworld::ScopedEnv noColour_{"NO_COLOR", nullptr};
  std::string output_;
};

TEST_F(ScrStackTest, PopRestoresCellsCursorWindowAndAttribute) {
  xCrt::WriteText("Zeile eins\r\nZeile zwei");
  xCrt::SetConsoleWindow(5, 3, 60, 20);
  xCrt::GotoXY(4, 2);
  xCrt::SetColours(xCrt::Yellow, xCrt::Cyan);
  const State a = Snapshot();
  xScr::ScreenPush();
  DrawSomething(0);
  // b is taken after the first drawing and a before it. The pops must therefore give back b first,
  // then a.
  const State b = Snapshot();
  xScr::ScreenPush();
  DrawSomething(3);
  EXPECT_EQ(xScr::StackDepth(), 2);
  xScr::ScreenPop();
  ExpectState(b);
  xScr::ScreenPop();
  ExpectState(a);
  EXPECT_EQ(xScr::StackDepth(), 0);
  xScr::ScreenPop();  // empty: nothing happens
  ExpectState(a);
}

TEST_F(ScrStackTest, PopMovesNoTerminalCursor) {
  Capture(console::Sink::Terminal);
  xCrt::GotoXY(1, 5);
  xScr::ScreenPush();
  xCrt::BeginFullScreen();
  DrawSomething(1);
  xCrt::EndFullScreen();
  // Drops the output of the drawing and of the full-screen switch, so the search below sees only
  // what the pop writes.
  output_.clear();
  xScr::ScreenPop();
  EXPECT_EQ(xCrt::WhereY(), 5);
  // Leaving the alternate screen put the terminal's cursor back already.
  EXPECT_EQ(output_.find("\x1b["), std::string::npos) << output_;
}

TEST_F(ScrStackTest, SixteenthPushEndsTheProgram) {
  for (int i = 0; i < xScr::kMaxScreens; ++i) xScr::ScreenPush();
  EXPECT_EQ(xScr::StackDepth(), 15);
  // Stays -1 if the push returns normally, which fails the check for exit code 1.
  int code = -1;
  try {
    xScr::ScreenPush();
  } catch (const platform::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_NE(output_.find("ERROR in Unit xScr : Scrmax erreicht"), std::string::npos) << output_;
  // The refused push must not count as an entry.
  EXPECT_EQ(xScr::StackDepth(), 15);
}

// Cells and window are saved per level, but the shape has one slot for the whole stack. The first
// push stores a, the second overwrites it with b, and so both pops set b; a does not come back.
TEST_F(ScrStackTest, EveryPopSetsTheShapeOfTheMostRecentPush) {
  const CursorShape a{6, 7}, b{0, 13}, c{10, 11};
  xScr::SetCursorShape(a.start, a.end);
  xScr::ScreenPush();
  xScr::SetCursorShape(b.start, b.end);
  xScr::ScreenPush();
  xScr::SetCursorShape(c.start, c.end);
  xScr::ScreenPop();
  EXPECT_EQ(xScr::GetCursorShape(), b);
  xScr::ScreenPop();
  EXPECT_EQ(xScr::GetCursorShape(), b);
}

TEST_F(ScrStackTest, HiddenCursorKeepsTheCurrentShape) {
  xScr::SetCursorShape(0, 13);
  xScr::HideCursor();
  EXPECT_EQ(xScr::GetCursorShape(), xScr::kHiddenShape);
  // A push while hidden saves the hidden shape: the slot holds what the screen showed.
  xScr::ScreenPush();
  xScr::ShowCursor();
  EXPECT_EQ(xScr::GetCursorShape(), (CursorShape{0, 13}));
  // ShowCursor brought back 0,13 but left the slot alone, so this pop hides the cursor again.
  xScr::ScreenPop();
  EXPECT_EQ(xScr::GetCursorShape(), xScr::kHiddenShape);
}

TEST_F(ScrStackTest, ShapesMapToTheCursorsATerminalHas) {
  using platform::console::CursorStyle;
  struct Case {
    CursorShape shape;
    CursorStyle style;
  };
  // In both hidden shapes the start lies beyond the end. The underline shapes cover two lines, 10
  // to 11 for example, and the blocks four or more.
  const Case cases[] = {
      {{15, 0}, CursorStyle::Hidden},    {{0x20, 7}, CursorStyle::Hidden},   {{6, 7}, CursorStyle::Underline},
      {{10, 11}, CursorStyle::Underline}, {{12, 13}, CursorStyle::Underline}, {{0, 7}, CursorStyle::Block},
      {{0, 13}, CursorStyle::Block},      {{4, 7}, CursorStyle::Block},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.shape.start) << "," << int(c.shape.end));
    EXPECT_EQ(xScr::CursorStyleFor(c.shape), c.style);
  }
}

TEST_F(ScrStackTest, TerminalShowsTheShapesAndGivesItsOwnCursorBack) {
  Capture(console::Sink::Terminal);
  xScr::SetCursorShape(0, 13);
  EXPECT_EQ(output_, "\x1b[2 q");
  output_.clear();
  xScr::HideCursor();
  EXPECT_EQ(output_, "\x1b[?25l");
  output_.clear();
  xScr::SetCursorShape(10, 11);
  // The underline shape uses the terminal's default style, 0 q, instead of a fixed one. As the
  // cursor was hidden before, ?25h must follow to show it; ?12l stops the blinking.
  EXPECT_EQ(output_, "\x1b[0 q\x1b[?12l\x1b[?25h");
  output_.clear();
  xScr::SetCursorShape(0, 13);
  console::Shutdown();
  // The first sequence comes from the block shape set just above, the second from Shutdown, which
  // returns the cursor to the terminal's default style.
  EXPECT_EQ(output_, "\x1b[2 q\x1b[0 q");
}

TEST_F(ScrStackTest, ProgressBarFillsItsShareOfTheWidth) {
  Capture(console::Sink::Terminal);
  struct Case {
    std::int32_t done, total;
    int action;
    int cells;
  };
  // With action 0 the bar is done * 40 / total, rounded down and held at 40: 199 of 200 gives
  // 39.8, so 39. Action 1 empties the bar and action 2 fills it, whatever the counts. A total of 0
  // must not be divided by, and 2000000000 * 40 does not fit in 32 bits.
  const Case cases[] = {
      {50, 200, 0, 10}, {0, 200, 0, 0},   {199, 200, 0, 39}, {200, 200, 0, 40}, {7, 9, 1, 0},
      {0, 0, 2, 40},    {5, 0, 0, 0},     {900, 200, 0, 40}, {2000000000, 2100000000, 0, 38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.done << "/" << c.total << " action " << c.action);
    xCrt::InitScreen();
    // 178 is the code page 437 byte for ▓, the glyph counted below.
    xScr::ProgressBar(1, 4, c.done, c.total, 40, 178, c.action);
    int filled = 0;
    for (int col = 1; col <= 80; ++col) filled += xCrt::GetCell(col, 4).ch == U'▓';
    EXPECT_EQ(filled, c.cells);
    // Columns count from 1, so an empty bar has no last cell to look at. A bar of n cells starting
    // in column 1 must end in column n.
    if (c.cells > 0) {
      EXPECT_EQ(xCrt::GetCell(c.cells, 4).ch, U'▓') << "the bar starts at its column";
    }
  }
}

TEST_F(ScrStackTest, TitleLineIsBuiltFromFixedFields) {
  const std::string title = xScr::BuildTitleLine(" Quendal", "1.44 ", "95-97");
  // One blank, then a field of 20: name, blank and version make 14 characters here, and 6 blanks
  // fill it up.
  EXPECT_EQ(title.substr(0, 21), "  Quendal 1.44       ");
  const std::size_t years = title.find("95-97      Autor: ");
  ASSERT_NE(years, std::string::npos);
  EXPECT_EQ(title.substr(title.size() - 2), "  ");
  // The driver keeps characters 2 to 80: nothing of the line may be lost there.
  EXPECT_LE(title.size(), 80u);

  // Overlong values are cut to their fields. The name alone takes all 20 places, so U to Z and the
  // version drop out, and the years stop after 11 characters, directly before the author label.
  const std::string cut = xScr::BuildTitleLine("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "9.9", "1990-2000-2010");
  EXPECT_EQ(cut.substr(0, 21), " ABCDEFGHIJKLMNOPQRST");
  EXPECT_NE(cut.find("1990-2000-2Autor: "), std::string::npos);
}

}  // namespace
