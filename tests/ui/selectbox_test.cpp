// Selection box: geometry, scroll bar, item marks, the keys of both modes and
// the exit rules, driven by scripted keys and checked on the screen cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/test_world.h"
#include "platform/utf8.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/scrstack.h"
#include "support/cp437.h"
#include "ui/selectbox.h"
#include "ui/windows.h"

namespace {

using namespace std::string_literals;

// An extended key arrives as a zero byte followed by its scan code, written here as the character
// with that code: "P" is 80, "H" is 72. The s suffix keeps the length, because a plain literal
// would end at the zero byte and leave an empty string.
const std::string kDown = "\0P"s;
const std::string kUp = "\0H"s;
const std::string kPgDn = "\0Q"s;
const std::string kPgUp = "\0I"s;
const std::string kHome = "\0G"s;
const std::string kEnd = "\0O"s;
const std::string kF1 = "\0;"s;
const std::string kEnter = "\r";
const std::string kEscape = "\x1b";

// Counts copies, not bytes, so a glyph of several UTF-8 bytes repeated n times fills n cells. Zero
// or a negative n gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string RowText(int row, int c1, int c2) {
  std::string out;
  for (int col = c1; col <= c2; ++col) platform::utf8::Append(out, xCrt::GetCell(col, row).ch);
  return out;
}

// Takes the column first, unlike RowText, which takes the row first.
std::uint8_t Attr(int col, int row) { return xCrt::GetCell(col, row).attr; }

// The list window: columns 2..41, inner columns 3..40 (line width 37), the
// right frame line in column 41; frame 15 on 1, text 0 on 7, bar 7 on 0,
// scroll bar 8 on 7.
constexpr int kLeft = 2;
// Row of the upper frame line, so inner row r of the list is screen row kTop + r. The height given
// to AddWin counts one line more than the inner rows: height 4 has three of them and puts the
// lower frame on row 7.
constexpr int kTop = 3;
constexpr int kWidth = 40;
constexpr int kBarColumn = kLeft + kWidth - 1;
// Background in the high four bits, foreground in the low four: 0 on 7 is 0x70, 7 on 0 is 0x07.
constexpr std::uint8_t kTextAttr = 0x70;
constexpr std::uint8_t kBarAttr = 0x07;

class SelectBoxTest : public ::testing::Test {
 protected:
  // Table-driven tests call this again for each case, so it has to work repeatedly without a
  // TearDown in between. Whatever a case changes for itself must be set after this call.
  void SetUp() override {
    platform::console::CaptureForTests(platform::console::Sink::Plain, &output_, 25);
    xCrt::InitScreen();
    xWin::ResetWindows();
    xKeyb::ResetKeyboard();
    xScr::InitScreenStack();
    xSBox::ResetSelectBox();
    // Must come after ResetSelectBox: a box run after a reset without this call ends the program.
    xSBox::SetSelectAttrib({});
    xSBox::ClearExitKeys();
    xSBox::SetBoxKeepWindow(1);   // leaves the box on the screen to look at
    // Without this, a second SetUp within one test would keep the requests of the case before.
    asked_.clear();
  }
  void TearDown() override { testworld::ReleaseConsole(); }

  int AddListWindow(int height) { return xWin::AddWin({.x = kLeft, .y = kTop, .width = kWidth,
                                                       .height = height, .frameStyle = 2, .frameFg = 15,
                                                       .frameBg = 1, .textFg = 0, .textBg = 7,
                                                       .title = " Liste "}); }

  // Items "Zeile <i>", padded as the callers pad theirs (a line without
  // marks is drawn as it is, so a short text would leave old characters);
  // every request is recorded.
  xSBox::ItemTextFunction Items() {
    // The lambda holds the fixture pointer, so the returned function may be called only while the
    // fixture lives.
    return [this](std::int32_t i) {
      asked_.push_back(i);
      std::string text = "Zeile " + std::to_string(i);
      // The subtraction is unsigned and would wrap for a text over 40 characters. The longest
      // 32-bit number gives 6 + 11 = 17, so it stays in range. The padding is wider than the line;
      // the box cuts it at the frame.
      return text + std::string(40 - text.size(), ' ');
    };
  }

  // Returns the item that was current when the box ended. The keys have to be scripted before the
  // box is called, since the call returns only after it has consumed them. The window number stays
  // in window_ for later queries.
  std::int32_t Run(bool select, int height, std::int32_t start, std::int32_t count, const std::string& keys) {
    window_ = AddListWindow(height);
    platform::console::ScriptKeysForTests(keys);
    return select ? xSBox::ListSelect(window_, start, count, Items())
                  : xSBox::ListBrowse(window_, start, count, Items());
  }

  // The item number shown on inner row r, or 0.
  std::int32_t ItemOnRow(int r) {
    const std::string text = RowText(kTop + r, kLeft + 1, kBarColumn - 1);
    // Searching backwards from position 0 can match only at the start of the row. A blank or
    // foreign row gives 0, which no item uses as its number.
    if (text.rfind("Zeile ", 0) != 0) return 0;
    return std::stoi(text.substr(6));
  }

  // Returns every matching row, not just the first, so a second bar left behind by a move shows up
  // as well as a missing one. Only the first inner cell of a row is tested.
  std::vector<int> BarRows(int visible) {
    std::vector<int> rows;
    for (int r = 1; r <= visible; ++r)
      if (Attr(kLeft + 1, kTop + r) == kBarAttr) rows.push_back(r);
    return rows;
  }

  std::string BarColumn(int visible) {
    std::string out;
    for (int r = 1; r <= visible; ++r) platform::utf8::Append(out, xCrt::GetCell(kBarColumn, kTop + r).ch);
    return out;
  }

  // Receives the captured console output; the capture keeps a pointer to it, so it must outlive
  // the run.
  std::string output_;
  // Item numbers in the order the box requested them, repeats included.
  std::vector<std::int32_t> asked_;
  int window_ = 0;
};

TEST_F(SelectBoxTest, ShortListGetsABoxJustHighEnoughWithTheHelpLineOnTheFrame) {
  xSBox::SetBoxHelpLine(0, 7, 3, " $ESC% = Ende ");
  // The window is created with height 22, and the box shrinks it to the three items plus one.
  Run(false, 22, 1, 3, "");
  EXPECT_EQ(xWin::xGetWinKoord(xWin::kHeight, window_), 4);
  const std::string expected =
      "╒═╡ Liste ╞════════════════════════════╕\n"
      "│Zeile 1                               │\n"
      "│Zeile 2                               │\n"
      "│Zeile 3                               │\n"
      "╘ ESC = Ende ══════════════════════════╛\n"
      "                                        \n";
  std::string shown;
  // Row 7 is the lower frame; row 8 is read too, to show that nothing of the taller window is left
  // below it.
  for (int row = 3; row <= 8; ++row) shown += RowText(row, kLeft, kBarColumn) + "\n";
  EXPECT_EQ(shown, expected);
  // The $ and % switch the highlight on and off and take no cell, so "E" stands in column 4 and
  // the blank after "ESC" in column 7.
  EXPECT_EQ(Attr(kLeft + 2, 7), 0x73);   // "ESC" in the help line's highlight
  EXPECT_EQ(Attr(kLeft + 5, 7), 0x70);
}

TEST_F(SelectBoxTest, ScrollBarOnlyWhenTheListIsLongerThanTheWindow) {
  struct Case {
    std::int32_t count;
    int height;
    std::string rightColumn;
  };
  // A window of height 22 has 21 inner rows.
  const std::vector<Case> cases = {
      {3, 4, Repeat("│", 3)},
      {21, 22, Repeat("│", 21)},
      // Browse mode starts on the bottom item, so the thumb is at the end.
      {22, 22, "≡" + Repeat("▒", 18) + "■↓"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    SetUp();
    Run(false, 22, 1, c.count, "");
    EXPECT_EQ(xWin::xGetWinKoord(xWin::kHeight, window_), c.height);
    const int visible = c.height - 1;
    EXPECT_EQ(BarColumn(visible), c.rightColumn);
    // 0x78 is the scroll bar's 8 on 7, 0x1F the frame's 15 on 1.
    EXPECT_EQ(Attr(kBarColumn, kTop + 1), c.count > 21 ? 0x78 : 0x1F);
  }
}

TEST_F(SelectBoxTest, ThumbFollowsTheCurrentItemFromFirstToLastTrackRow) {
  struct Case {
    const char* name;
    std::string keys;
    std::string column;
  };
  // 100 items, 20 rows: track rows 2..19.
  const std::vector<Case> cases = {
      {"item 1", "", "≡■" + Repeat("▒", 17) + "↓"},
      // item 39: 39 / 99 * 18 = 7.09, thumb on row 8
      {"item 39", kPgDn + kPgDn, "↑" + Repeat("▒", 6) + "■" + Repeat("▒", 11) + "↓"},
      {"item N", kEnd, "↑" + Repeat("▒", 17) + "■≡"},
      {"back to item 1", kEnd + kHome, "≡■" + Repeat("▒", 17) + "↓"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Each PgDn moves 19 items, so two of them take the current item from 1 over 20 to 39.
    Run(true, 21, 1, 100, c.keys);
    EXPECT_EQ(BarColumn(20), c.column);
  }
}

// top and bottom are the items on the first and last inner row, result is the current item. Browse
// mode doesn't show the current item, so there only the return value reveals it.
struct MoveCase {
  const char* name;
  bool select;
  std::int32_t start;
  std::string keys;
  std::int32_t top, bottom, result;
};

// A page is the 20 rows less one, so one line stays in sight: items 1 to 20 become 20 to 39. Near
// the ends the view stops at 1 to 20 or 81 to 100.
TEST_F(SelectBoxTest, KeysMoveTheViewAndTheCurrentItem) {
  const bool S = true, B = false;
  // 100 items in 20 rows.
  const std::vector<MoveCase> cases = {
      {"browse PgDn from the top", B, 1, kPgDn, 20, 39, 39},
      {"browse PgDn to the last page", B, 1, Repeat(kPgDn, 5), 81, 100, 100},
      {"select PgDn keeps the bar on its row", S, 1, kPgDn, 20, 39, 20},
      {"select PgDn near the end keeps the bar on the page", S, 62, kPgDn, 81, 100, 81},
      {"select Home then PgUp", S, 5, kHome + kPgUp, 1, 20, 1},
      {"browse Home then PgUp", B, 5, kHome + kPgUp, 1, 20, 20},
      {"select End then PgDn", S, 1, kEnd + kUp + kPgDn, 81, 100, 100},
      {"browse End then PgDn", B, 1, kEnd + kUp + kPgDn, 81, 100, 100},
      {"Ctrl+Q is End", B, 1, "\x11", 81, 100, 100},
      {"PgUp goes back a page less one", S, 1, kEnd + kPgUp, 62, 81, 81},
      {"PgUp from near the top goes to the top", S, 10, kPgUp, 1, 20, 1},
      {"select Down moves the bar", S, 1, Repeat(kDown, 3), 1, 20, 4},
      {"select Down on the bottom row scrolls", S, 1, Repeat(kDown, 20), 2, 21, 21},
      {"select Up on the top row scrolls", S, 50, kUp, 49, 68, 49},
      {"select Up on item 1 does nothing", S, 1, kUp, 1, 20, 1},
      {"browse starts on the bottom item and Down scrolls", B, 1, kDown, 2, 21, 21},
      {"browse first Up only moves the hidden current item", B, 1, kDown + kUp, 2, 21, 2},
      {"browse second Up scrolls", B, 1, kDown + kUp + kUp, 1, 20, 1},
      {"a start beyond the end shows the last page", S, 500, "", 81, 100, 100},
      {"F1 and the letters change nothing", S, 1, "GgSsWw" + kF1, 1, 20, 1},
      {"the letters H and P are not Up and Down", S, 50, kDown + kDown + "HPhp", 50, 69, 52},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    EXPECT_EQ(Run(c.select, 21, c.start, 100, c.keys), c.result);
    EXPECT_EQ(ItemOnRow(1), c.top);
    EXPECT_EQ(ItemOnRow(20), c.bottom);
    if (c.select) {
      // Exactly one bar, on the row of the current item: with top 2 and result 21 that is row 20.
      EXPECT_EQ(BarRows(20), std::vector<int>{static_cast<int>(c.result - c.top + 1)});
    } else {
      EXPECT_TRUE(BarRows(20).empty());
    }
  }
}

TEST_F(SelectBoxTest, IgnoredKeysLeaveTheScreenAsItWas) {
  Run(true, 21, 1, 100, "");
  const std::string untouched = xCrt::DumpScreen(true);
  SetUp();
  Run(true, 21, 1, 100, "GgSsWw" + kF1 + "x");
  EXPECT_EQ(xCrt::DumpScreen(true), untouched);
}

TEST_F(SelectBoxTest, ExitKeysEndTheBoxAndSetLastKey) {
  struct Case {
    const char* name;
    std::string keys;
    // Zero means that no further exit key is added.
    char extraKey;
    std::int32_t result;
    int lastKey;
  };
  const std::vector<Case> cases = {
      {"Enter", kDown + kEnter + kDown + kDown, 0, 2, 13},
      {"Escape", kDown + kEscape + kDown, 0, 2, 27},
      {"end of input counts as Escape", kDown, 0, 2, 27},
      {"an exit letter in lower case", kDown + "d" + kDown, 'D', 2, 'd'},
      // An extended key's LastKey is its scan code: exit key H ends on Up,
      // after the move.
      {"exit key H also ends on Up", kDown + kDown + kUp, 'H', 2, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.extraKey) xSBox::AddExitKey(c.extraKey, "Drucken");
    // The Downs scripted after an ending key would raise the result above 2 if the box went on
    // reading. In the last case the item goes 1, 2, 3 and back to 2 before Up ends the box.
    EXPECT_EQ(Run(true, 21, 1, 100, c.keys), c.result);
    EXPECT_EQ(xKeyb::LastKey(), c.lastKey);
    EXPECT_FALSE(xKeyb::KeyAvailable()) << "typed-ahead keys are discarded";
    EXPECT_EQ(xScr::GetCursorShape(), (xScr::CursorShape{10, 11}));
  }
}

TEST_F(SelectBoxTest, WindowIsClosedAtTheEndUnlessTheCallerKeepsIt) {
  struct Case {
    int windowOpen, keepWindow;
    bool frameShown;
  };
  for (const Case& c : {Case{0, 0, false}, Case{0, 1, true}, Case{1, 0, true}}) {
    SCOPED_TRACE(std::to_string(c.windowOpen) + "/" + std::to_string(c.keepWindow));
    SetUp();
    // Has to follow SetUp, which sets this to 1.
    xSBox::SetBoxKeepWindow(c.keepWindow);
    xSBox::SetBoxWindowOpen(c.windowOpen);
    window_ = AddListWindow(21);
    // The flag only tells the box that the window is already open; opening it is left to the
    // caller.
    if (c.windowOpen) xWin::OpenWin(window_, "");
    platform::console::ScriptKeysForTests("");
    xSBox::ListSelect(window_, 1, 5, Items());
    // The corner cell shows the frame while the window stands and the background pattern once it
    // is closed.
    EXPECT_EQ(RowText(kTop, kLeft, kLeft), c.frameShown ? "╒" : "▒");
  }
}

TEST_F(SelectBoxTest, AMillionItemsAskOnlyForTheLinesDrawn) {
  const std::int32_t n = 1000000;
  // The three Downs leave items 4 to 23 in view, PgDn shows 23 to 42 and End the last 20. Up then
  // moves the current item to the top row, n - 19.
  EXPECT_EQ(Run(false, 21, 1, n, kDown + kDown + kDown + kPgDn + kEnd + kUp), n - 19);
  std::vector<std::int32_t> expected;
  for (std::int32_t i = 1; i <= 20; ++i) expected.push_back(i);
  // A one-line scroll draws only the line that comes in.
  expected.insert(expected.end(), {21, 22, 23});
  for (std::int32_t i = 23; i <= 42; ++i) expected.push_back(i);
  for (std::int32_t i = n - 19; i <= n; ++i) expected.push_back(i);
  // Up in browse mode only moves the hidden current item to the top row.
  EXPECT_EQ(asked_, expected);
  EXPECT_EQ(ItemOnRow(1), n - 19);
  EXPECT_EQ(BarColumn(20), "↑" + Repeat("▒", 17) + "■≡");
}

// attrs holds one letter for each cell of chars. Marks that take effect use no cell, so chars can
// be shorter than text.
struct MarkCase {
  const char* name;
  std::string text;
  int plain;
  std::string chars;   // the cells from inner column 1
  std::string attrs;   // N normal, H highlight, I inverse, C the unset pair (0 on 0)
};

TEST_F(SelectBoxTest, MarksInItemTextsColourSegments) {
  const std::vector<MarkCase> cases = {
      {"tilde pair", "~AA~ = Abschnitt", 0, "AA = Abschnitt ", "HHNNNNNNNNNNNNN"},
      {"mark without partner", "ab~cd", 0, "abcd ", "NNHHH"},
      {"inverse, then tilde", "x\xA8inv\xA8y~t~", 0, "xinvyt ", "NIIINHN"},
      // After a pair the mark that comes last in the order 168 ~ ^ 248 is
      // paired next; the tildes before it are plain text.
      {"later mark wins after a pair", "\xA8i\xA8 x~t~ y^u^", 0, "i x~t~ yu ", "INNNNNNNCN"},
      {"plain lines show marks", "~AA~ = x", 1, "~AA~ = x ", "NNNNNNNNN"},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    xSBox::SetBoxPlainLines(c.plain);
    window_ = AddListWindow(21);
    platform::console::ScriptKeysForTests("");
    xSBox::ListBrowse(window_, 1, 1, [&c](std::int32_t) { return c.text; });
    // Only the cells listed in the case are compared, including the blank after the text, which
    // shows whether a colour runs on.
    const int len = xCrt::TextCells(c.chars);
    EXPECT_EQ(RowText(kTop + 1, kLeft + 1, kLeft + len), c.chars);
    std::string attrs;
    for (int col = kLeft + 1; col <= kLeft + len; ++col) {
      switch (Attr(col, kTop + 1)) {
        case 0x70: attrs += 'N'; break;
        case 0x7E: attrs += 'H'; break;
        case 0x07: attrs += 'I'; break;
        case 0x00: attrs += 'C'; break;
        // An unexpected colour becomes a visible "?" in the comparison and keeps the letters
        // aligned with the cells.
        default: attrs += '?';
      }
    }
    EXPECT_EQ(attrs, c.attrs);
  }
}

TEST_F(SelectBoxTest, LongLinesStayInsideTheFrame) {
  // 37 cells fit before the blank that ends a marked line.
  const std::string text = "~aa~" + Repeat("b", 50);
  for (int plain : {0, 1}) {
    SCOPED_TRACE(plain);
    SetUp();
    xSBox::SetBoxPlainLines(plain);
    window_ = AddListWindow(21);
    platform::console::ScriptKeysForTests("");
    xSBox::ListBrowse(window_, 1, 1, [&](std::int32_t) { return text; });
    // Both variants fill 37 cells: 4 + 33 when the marks are shown as text, 2 + 35 when they only
    // colour. The blank in column 40 and the frame in column 41 follow.
    const std::string shown = plain ? "~aa~" + Repeat("b", 33) : "aa" + Repeat("b", 35);
    EXPECT_EQ(RowText(kTop + 1, kLeft + 1, kBarColumn), shown + " │");
  }
}

TEST_F(SelectBoxTest, LineScrolledInLooksAsInAFullRedraw) {
  // Marked and longer than the line, so the comparison covers colouring and cutting as well as the
  // plain text.
  auto marked = [](std::int32_t i) { return "~Zeile " + std::to_string(i) + "~" + Repeat("x", 40); };
  window_ = AddListWindow(21);
  platform::console::ScriptKeysForTests(kDown);
  xSBox::ListBrowse(window_, 1, 21, marked);   // item 21 comes in at the bottom
  // Taken before SetUp clears the screen. Both runs end with items 2 to 21 in view and item 21
  // current, so the scroll bar has to match too.
  const std::string scrolled = xCrt::DumpScreen(true);

  SetUp();
  window_ = AddListWindow(21);
  platform::console::ScriptKeysForTests(kEnd);
  xSBox::ListBrowse(window_, 1, 21, marked);   // items 2..21 drawn at once
  EXPECT_EQ(xCrt::DumpScreen(true), scrolled);
}

TEST_F(SelectBoxTest, RunningBeforeSetSelectAttribEndsTheProgram) {
  // Undoes the SetSelectAttrib call made in SetUp.
  xSBox::ResetSelectBox();
  window_ = AddListWindow(21);
  output_.clear();
  try {
    xSBox::ListBrowse(window_, 1, 10, Items());
    // Reached only if the box returns normally; the end of the program arrives here as a
    // ProgramExit exception.
    ADD_FAILURE() << "the program did not end";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  // Joins the console output and the screen, so the message is found on whichever of the two it
  // was written to.
  const std::string shown = output_ + xCrt::DumpScreen();
  EXPECT_NE(shown.find("ERROR in Unit xSBox : SetSelectAttrib vergessen !"), std::string::npos) << shown;
  // The check comes before any item text is requested.
  EXPECT_TRUE(asked_.empty());
}

}  // namespace
