// Window registry: frames, titles, inner console windows, shadows and the
// error reports, checked on the screen cells.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/test_world.h"
#include "platform/utf8.h"
#include "screen/screen.h"
#include "support/cp437.h"
#include "ui/windows.h"

namespace {

// Repeats the whole string, so n counts characters even for box-drawing glyphs that take several
// bytes in UTF-8. Zero or a negative n gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The characters of one screen row from column c1 to c2, in UTF-8.
std::string RowText(int row, int c1 = 1, int c2 = 80) {
  std::string out;
  for (int col = c1; col <= c2; ++col) platform::utf8::Append(out, xCrt::GetCell(col, row).ch);
  return out;
}

// Every row ends in LF, the last one too, so an expected block must close with "\n" as well.
std::string RowsText(int r1, int r2, int c1 = 1, int c2 = 80) {
  std::string out;
  for (int row = r1; row <= r2; ++row) out += RowText(row, c1, c2) + "\n";
  return out;
}

// The background is in the high four bits and the foreground in the low four: 14 on 1 reads as
// 0x1E, 0 on 7 as 0x70.
std::uint8_t Attr(int col, int row) { return xCrt::GetCell(col, row).attr; }

bool SameRect(const xCrt::Rect& a, const xCrt::Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Failure text for a rectangle, as left,top-right,bottom: the help window's inner area prints as
// 2,4-78,24.
std::string RectText(const xCrt::Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The screen and the window registry are global, so SetUp puts both back to their starting state.
// Tests that loop over cases call SetUp again by hand, to keep one case's windows and cells out of
// the next.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::console::CaptureForTests(platform::console::Sink::Plain, &output_, 25);
    xCrt::InitScreen();
    xWin::ResetWindows();
  }
  void TearDown() override { testworld::ReleaseConsole(); }

  // Runs f, which must end the program through the library error report, and
  // returns everything the report showed.
  std::string ErrorReport(const std::function<void()>& f) {
    // Drops what was printed before, so that the captured part of the report comes from f alone.
    output_.clear();
    try {
      f();
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.code, 1);
      // The report is looked for in the captured output and on the screen cells together, so a
      // caller need not know which of them received it.
      return output_ + xCrt::DumpScreen();
    }
    // Reached when f returns normally. ADD_FAILURE does not stop the test; the empty result then
    // makes the caller's search for the message fail too.
    ADD_FAILURE() << "the program did not end";
    return {};
  }

  std::string output_;
};

// The box covers rows y to y + height, one more than the height: 3 + 22 puts the bottom frame on
// row 25. With x = 1 and width 79 it ends in column 79, which is why the expected rows carry a
// blank for column 80.
TEST_F(WindowsTest, HelpWindowGetsDoubleFrameTitleAndInnerConsoleWindow) {
  const int n = xWin::AddWin({.x = 1, .y = 3, .width = 79, .height = 22, .frameStyle = 2,
                              .title = " Onlinehilfe "});
  EXPECT_EQ(n, 1);
  xWin::OpenWin(n, "");

  std::string expected = RowsText(1, 2);   // untouched above the box
  expected += "╒═╡ Onlinehilfe ╞" + Repeat("═", 61) + "╕ \n";
  for (int row = 4; row <= 24; ++row) expected += "│" + Repeat(" ", 77) + "│ \n";
  expected += "╘" + Repeat("═", 77) + "╛ \n";
  EXPECT_EQ(RowsText(1, 25), expected);
  EXPECT_TRUE(SameRect(xCrt::ConsoleWindow(), {2, 4, 78, 24})) << RectText(xCrt::ConsoleWindow());
}

// One title mode with its expected picture. The inner rectangle is the console window that OpenWin
// leaves active.
struct TitleCase {
  const char* name;
  int mode;
  const char* title;
  std::vector<std::pair<int, std::string>> rows;   // screen row, columns 10..29
  std::string titleAttrs;                         // F frame / T text colours along the title row
  int titleRow;
  xCrt::Rect inner;
};

// Window at (10, 5), width 20, height 6, single frame, frame colours 14 on 1,
// text colours 0 on 7.
TEST_F(WindowsTest, TitleModesPlaceTitleAndInnerArea) {
  const std::string plainTop = "┌" + Repeat("─", 18) + "┐";
  const std::vector<TitleCase> cases = {
      {"left", 1, "Titel", {{5, "┌─┤Titel├──────────┐"}}, "FFFTTTTTFFFFFFFFFFFF", 5, {11, 6, 28, 10}},
      {"right", 2, "Titel", {{5, "┌──────────┤Titel├─┐"}}, "FFFFFFFFFFFFTTTTTFFF", 5, {11, 6, 28, 10}},
      {"centred", 3, "Titel", {{5, "┌─────┤Titel├──────┐"}}, "FFFFFFFTTTTTFFFFFFFF", 5, {11, 6, 28, 10}},
      {"cut to width - 6", 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", {{5, "┌─┤ABCDEFGHIJKLMN├─┐"}},
       "FFFTTTTTTTTTTTTTTFFF", 5, {11, 6, 28, 10}},
      {"title bar", 4, "Titel",
       {{5, plainTop}, {6, "│      Titel       │"}, {7, "├" + Repeat("─", 18) + "┤"}},
       "FFFFFFFTTTTTFFFFFFFF", 6, {11, 8, 28, 10}},
      {"no title", 6, "Titel", {{5, plainTop}, {6, "│" + Repeat(" ", 19)}}, "FFFFFFFFFFFFFFFFFFFF", 5, {11, 6, 29, 10}},
      {"blank title", 1, "", {{5, plainTop}}, "FFFFFFFFFFFFFFFFFFFF", 5, {11, 6, 28, 10}},
      // Mode 0 makes the whole box and one column more the console window,
      // and the inner clear wipes the frame.
      {"mode 0", 0, "Titel", {{5, Repeat(" ", 20)}}, "TTTTTTTTTTTTTTTTTTTT", 5, {10, 5, 30, 11}},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts the case with an empty registry and a fresh screen; otherwise the frame of the
    // previous mode would still be there.
    SetUp();
    const int n = xWin::AddWin({.x = 10, .y = 5, .width = 20, .height = 6, .frameFg = 14, .frameBg = 1,
                                .titleMode = c.mode, .textFg = 0, .textBg = 7, .title = c.title});
    // A title of blanks counts as no title given, so the one stored by AddWin is shown.
    xWin::OpenWin(n, "   ");
    for (const auto& [row, text] : c.rows) EXPECT_EQ(RowText(row, 10, 29), text) << "row " << row;
    std::string attrs;
    // Turns each attribute into one letter, so that a mismatch shows where along the row it lies.
    // A colour that is neither text nor frame becomes a question mark and fails the comparison.
    for (int col = 10; col <= 29; ++col) attrs += Attr(col, c.titleRow) == 0x70 ? 'T' : Attr(col, c.titleRow) == 0x1E ? 'F' : '?';
    EXPECT_EQ(attrs, c.titleAttrs);
    EXPECT_TRUE(SameRect(xCrt::ConsoleWindow(), c.inner)) << RectText(xCrt::ConsoleWindow());
  }
}

TEST_F(WindowsTest, TitleGivenToOpenWinIsShownButNotStored) {
  const int n = xWin::AddWin({.x = 10, .y = 5, .width = 20, .height = 4, .title = "Alt"});
  xWin::OpenWin(n, "Neu");
  EXPECT_EQ(RowText(5, 10, 29), "┌─┤Neu├────────────┐");
  // With an empty title the stored one comes back. Had the previous call stored its title, this
  // would show "Neu" again.
  xWin::OpenWin(n, "");
  EXPECT_EQ(RowText(5, 10, 29), "┌─┤Alt├────────────┐");
  xWin::SetWinTitle(n, "Anders");
  xWin::OpenWin(n, "");
  EXPECT_EQ(RowText(5, 10, 29), "┌─┤Anders├─────────┐");
}

// Console output goes to the inner area of an open window.
TEST_F(WindowsTest, ConsoleOutputLandsInsideTheFrame) {
  const int n = xWin::AddWin({.x = 10, .y = 5, .width = 20, .height = 4, .textFg = 14, .textBg = 1});
  xWin::OpenWin(n, "");
  // Output starts at the top left of the inner area, so "abc" lands in columns 11 to 13 of row 6
  // and column 14 is the first cell that shows just the clear.
  xCrt::WriteText("abc");
  EXPECT_EQ(RowText(6, 10, 29), "│abc               │");
  EXPECT_EQ(Attr(11, 6), 0x1E);
  EXPECT_EQ(Attr(14, 6), 0x1E);   // the cleared inner area has the text colours
  EXPECT_EQ(Attr(10, 6), 0x07);
}

TEST_F(WindowsTest, HeightOneWindowIsNotClearedInside) {
  struct Case {
    int height;
    std::string row5;
  };
  // Mode 0 puts the frame inside the console window: only the clear of a
  // window higher than 1 can wipe it.
  for (const Case& c : {Case{1, "┌────────┐"}, Case{2, Repeat(" ", 10)}}) {
    SCOPED_TRACE(c.height);
    SetUp();
    const int n = xWin::AddWin({.x = 5, .y = 5, .width = 10, .height = c.height, .frameFg = 14,
                                .frameBg = 1, .titleMode = 0, .textFg = 0, .textBg = 7});
    xWin::OpenWin(n, "");
    EXPECT_EQ(RowText(5, 5, 14), c.row5);
    // With height 1 the corner keeps the frame colours, 14 on 1. With height 2 the clear has
    // replaced them with the text colours, 0 on 7.
    EXPECT_EQ(Attr(5, 5), c.height == 1 ? 0x1E : 0x70);
  }
}

class ShadowTest : public WindowsTest {
 protected:
  // The order matters: the desktop is filled first, the marker text is painted over it, and the
  // snapshot is taken last, so that it holds the exact cells a close must bring back.
  void SetUp() override {
    WindowsTest::SetUp();
    xCrt::FillDesktop();
    // Attributes of their own under both shadow strips of the box (10,5)-(29,11).
    xCrt::PutText(1, 12, 14, 4, Repeat("x", 40));
    // Runs after the row of x, so column 31 of row 12 holds a "y" with 10 on 2, while column 32
    // keeps 14 on 4.
    for (int row = 5; row <= 12; ++row) xCrt::PutText(31, row, 10, 2, "y");
    before_ = xCrt::Cells();
    window_ = xWin::AddWin({.x = 10, .y = 5, .width = 20, .height = 6, .title = "Schatten"});
  }
  std::vector<xCrt::Cell> before_;
  int window_ = 0;
};

// The shadow is the box moved two columns right and one row down, as far as it sticks out: row 12
// from column 12 to 31, and columns 30 and 31 from row 6 to 12. The cells just outside must keep
// their own colours.
TEST_F(ShadowTest, OpenDarkensBothStripsAndCloseRestoresEveryAttribute) {
  xWin::SetShadowSwitch(xWin::kShadowOn);
  xWin::OpenWin(window_, "");
  for (int col = 12; col <= 31; ++col) {
    EXPECT_EQ(Attr(col, 12), 0x08) << "bottom strip col " << col;
    // Cells are stored row by row from index 0, so row 12 starts at 11 * 80 and column col is at
    // col - 1 within it.
    EXPECT_EQ(xCrt::GetCell(col, 12).ch, before_[11 * 80 + col - 1].ch) << "text stays under the shadow";
  }
  for (int row = 6; row <= 12; ++row) {
    EXPECT_EQ(Attr(30, row), 0x08) << "right strip row " << row;
    EXPECT_EQ(Attr(31, row), 0x08) << "right strip row " << row;
  }
  EXPECT_EQ(Attr(11, 12), 0x4E);
  EXPECT_EQ(Attr(32, 12), 0x4E);
  EXPECT_EQ(Attr(31, 5), 0x2A);

  xWin::CloseWin(window_);
  // The desktop was filled before, so the cells under the box are as before too.
  EXPECT_EQ(xCrt::Cells(), before_);
  // After a close the console window is the box plus one column: right is 10 + 20, bottom is 5 +
  // 6.
  EXPECT_TRUE(SameRect(xCrt::ConsoleWindow(), {10, 5, 30, 11})) << RectText(xCrt::ConsoleWindow());
}

// The row under the shadow is repainted between the two closes. If the second close restored the
// saved attributes once more, the old 14 on 4 would replace the new 15 on 5.
TEST_F(ShadowTest, SecondCloseDoesNotPutBackStaleAttributes) {
  xWin::SetShadowSwitch(xWin::kShadowOn);
  xWin::OpenWin(window_, "");
  xWin::CloseWin(window_);
  xCrt::PutText(1, 12, 15, 5, Repeat("z", 40));
  // A plain auto makes a copy, so the comparison at the end is against this moment and not against
  // the live screen.
  const auto repainted = xCrt::Cells();
  xWin::CloseWin(window_);
  EXPECT_EQ(xCrt::Cells(), repainted);
}

TEST_F(ShadowTest, WithoutTheSwitchNothingOutsideTheBoxChanges) {
  xWin::SetShadowSwitch(102);
  xWin::OpenWin(window_, "");
  const auto& cells = xCrt::Cells();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // Skips the 7 rows by 20 columns of the box itself, which opening does change.
      if (row >= 5 && row <= 11 && col >= 10 && col <= 29) continue;
      // ASSERT ends the test at the first differing cell, instead of reporting up to 1,860 of
      // them.
      ASSERT_EQ(cells[(row - 1) * 80 + col - 1], before_[(row - 1) * 80 + col - 1]) << col << "," << row;
    }
  }
}

TEST_F(WindowsTest, CloseAtTheRightEdgeStopsAtColumn80) {
  xCrt::SetDesktopPattern(1, 3, 177);
  const int n = xWin::AddWin({.x = 61, .y = 2, .width = 20, .height = 3});
  xWin::OpenWin(n, "");
  xWin::CloseWin(n);
  // The extra column would make the right edge 61 + 20 = 81; it is held at 80.
  EXPECT_TRUE(SameRect(xCrt::ConsoleWindow(), {61, 2, 80, 5})) << RectText(xCrt::ConsoleWindow());
  EXPECT_EQ(RowText(2, 61, 80), Repeat("▒", 20));
  EXPECT_EQ(Attr(61, 5), 0x31);
}

TEST_F(WindowsTest, FiftyWindowsFitAndTheFiftyFirstEndsTheProgram) {
  // Numbers are handed out from 1 without gaps. ASSERT is used because the overflow check below
  // means nothing unless the registry is exactly full.
  for (int i = 1; i <= xWin::kMaxWindows; ++i) ASSERT_EQ(xWin::AddWin({.x = 1, .y = 1, .width = 10,
                                                                       .height = 2}), i);
  const std::string report = ErrorReport([] { xWin::AddWin({.x = 1, .y = 1, .width = 10, .height = 2}); });
  EXPECT_NE(report.find("ERROR in Unit xWin : AddWin Max. WinAnz erreicht !"), std::string::npos) << report;
}

// Window numbers are padded to three places and command codes to two, hence the differing runs of
// blanks in the messages. The getter and the setter report a bad window number under the same
// name, but a bad command under their own.
TEST_F(WindowsTest, MisuseReportsNameTheNumberRightAligned) {
  xWin::AddWin({.x = 1, .y = 1, .width = 10, .height = 2});
  struct Case {
    const char* message;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"xWin : OpenWin Win   7 nicht vorhanden", [] { xWin::OpenWin(7, ""); }},
      {"xWin : xWinKoord Win  51 nicht vorhanden", [] { xWin::xGetWinKoord(xWin::kX, 51); }},
      {"xWin : xWinKoord Win 200 nicht vorhanden", [] { xWin::xSetWinKoord(xWin::kX, 200, 1); }},
      {"xWin : xSetWinKoord Kommando 17 nicht vorhanden", [] { xWin::xSetWinKoord(17, 1, 1); }},
      {"xWin : xGetWinKoord Kommando  0 nicht vorhanden", [] { xWin::xGetWinKoord(0, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string report = ErrorReport(c.call);
    EXPECT_NE(report.find(std::string("ERROR in Unit ") + c.message), std::string::npos) << report;
  }
}

TEST_F(WindowsTest, FieldsHoldTranslatedColoursAndTheGlobalSettings) {
  // Blinking yellow on a light background: the background loses its 8.
  const int n = xWin::AddWin({.x = 3, .y = 4, .width = 30, .height = 10, .frameStyle = 4, .frameFg = 12,
                              .frameBg = 5, .titleMode = 3, .textFg = 128 + 14, .textBg = 9});
  // The text foreground keeps its blink bit, 128 + 14 = 142, while text background 9 is stored as
  // 9 - 8 = 1. The frame colours 12 and 5 come back unchanged.
  const std::vector<std::pair<int, int>> fields = {
      {xWin::kX, 3}, {xWin::kY, 4}, {xWin::kHeight, 10}, {xWin::kWidth, 30}, {xWin::kFrameStyle, 4},
      {xWin::kFrameFg, 12}, {xWin::kFrameBg, 5}, {xWin::kTitleMode, 3}, {xWin::kTextFg, 142}, {xWin::kTextBg, 1},
  };
  for (const auto& [code, value] : fields) EXPECT_EQ(xWin::xGetWinKoord(code, n), value) << "code " << code;

  const std::vector<std::pair<int, int>> defaults = {
      {xWin::kEffectSwitch, 102}, {xWin::kEffectKind, 1}, {xWin::kOpenSteps, 10},
      {xWin::kCloseSteps, 5}, {xWin::kOpenDelay, 10}, {xWin::kCloseDelay, 2},
  };
  // The effect settings belong to no single window and are read here with window number 0.
  for (const auto& [code, value] : defaults) EXPECT_EQ(xWin::xGetWinKoord(code, 0), value) << "code " << code;

  // Six different values, so that two settings exchanged on the way in or out would be noticed.
  xWin::SetWindowEffects(
      {.effectSwitch = 61, .kind = 62, .openDelay = 63, .closeDelay = 64, .openSteps = 65, .closeSteps = 66});
  const std::vector<std::pair<int, int>> effects = {
      {xWin::kEffectSwitch, 61}, {xWin::kEffectKind, 62}, {xWin::kOpenDelay, 63},
      {xWin::kCloseDelay, 64}, {xWin::kOpenSteps, 65}, {xWin::kCloseSteps, 66},
  };
  for (const auto& [code, value] : effects) EXPECT_EQ(xWin::xGetWinKoord(code, 0), value) << "code " << code;

  xWin::xSetWinKoord(xWin::kHeight, n, 300);   // a byte field
  // 300 does not fit in a byte and wraps to 44; it is neither refused nor held at 255.
  EXPECT_EQ(xWin::xGetWinKoord(xWin::kHeight, n), 300 - 256);
}

}  // namespace
