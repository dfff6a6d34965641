// Tests of the screen model: the marked writers on cells and attributes, the
// teletype in a small console window, shadows, status lines, and what the
// plain and terminal sinks receive from line-mode output.
#include "screen/screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/test_world.h"
#include "screen/keyboard.h"
#include "screen/scrstack.h"

namespace {

namespace console = platform::console;

// The text a terminal would show: escape sequences removed.
std::string StripEscapes(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\x1b') {
      out += s[i];
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == '[') {
      // Steps over ESC and "[", then runs to the final byte, which lies between 0x40 and 0x7E. The
      // for loop's own step passes that byte: in "\x1b[97mb" the scan stops on "m" and goes on at
      // "b".
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
    } else {
      // Lands on the third byte, and the loop's step moves beyond it. A lone ESC at the end of the
      // text takes i past the size and ends the loop.
      i += 2;  // ESC ( B and the like
    }
  }
  return out;
}

// Row r of the dump (1-based).
std::string DumpRow(int r, bool withAttributes = false) {
  const std::string dump = xCrt::DumpScreen(withAttributes);
  std::size_t pos = 0;
  const int line = withAttributes ? 2 * (r - 1) + 1 : r - 1;
  // Moves to the start of the wanted line by passing one line feed per line before it: row 3 of
  // the plain dump lies behind two. The row must exist in the dump, because a failed find plus 1
  // would lead back to 0.
  for (int i = 0; i < line; ++i) pos = dump.find('\n', pos) + 1;
  return dump.substr(pos, dump.find('\n', pos) - pos);
}

// Sets up the screen model on a caught console, so a test can compare two results of the same
// call: the cells, through DumpRow, Looks and GetCell, and the bytes sent out, in output_. Tests
// that need another sink or number of rows call Capture again.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Capture(console::Sink::Plain, 25); }
  void TearDown() override { testworld::ReleaseConsole(); }
  void Capture(console::Sink kind, int rows) {
    output_.clear();
    console::CaptureForTests(kind, &output_, rows);
    // Follows the capture because the model takes its number of rows from the caught console.
    xCrt::InitScreen();
    xScr::InitScreenStack();
  }
  // One letter per cell from column 1 of a row: n normal (7 on 0), h highlight
  // (15 on 0), r inverse (0 on 7), - anything else.
  static std::string Looks(int row, std::size_t n) {
    std::string s;
    for (std::size_t c = 1; c <= n; ++c) {
      // The high half of an attribute is the background and the low half the foreground, so 0x70
      // is black on light grey.
      switch (xCrt::GetCell(static_cast<int>(c), row).attr) {
        case 0x07: s += 'n'; break;
        case 0x0F: s += 'h'; break;
        case 0x70: s += 'r'; break;
        default: s += '-'; break;
      }
    }
    return s;
  }

  std::string output_;
};

TEST_F(ScreenTest, WriteMarkedInterpretsTheMarksOnCellsAndAttributes) {
  struct Case {
    const char* text;
    const char* after;  // written with WriteText behind it: open highlighting stays
    const char* shown;
    const char* looks;
  };
  const Case cases[] = {
      {"  $POS1% erste Zeile", "", "  POS1 erste Zeile", "nnhhhhnnnnnnnnnnnn"},
      {"a$$b", "c", "a$bc", "nhhh"},
      {"a%%b", "", "a%b", "nnn"},
      {"$Anfang", "", "Anfang", "hhhhhh"},
      {"     #S suche Zeile (GENKEY)", "", "     S suche Zeile (GENKEY)", "nnnnnhnnnnnnnnnnnnnnnnnnnnn"},
      {"&inv%x", "", "invx", "rrrn"},
      {"##a", "", "#a", "hn"},
      {"$a&b%c", "", "abc", "hrn"},
  };
  // "$" highlights up to "%", "&" inverts up to "%", and "#" highlights the one character after
  // it. A doubled "$" writes the sign and leaves highlighting on, which is why "b" and the "c"
  // written afterwards are both h in "a$$b". In "##a" the second "#" is simply the highlighted
  // character.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Also brings back the normal attribute, which a case with an open "$" leaves changed.
    xCrt::InitScreen();
    xCrt::WriteMarked(xCrt::LightGrey, xCrt::Black, xCrt::White, c.text);
    xCrt::WriteText(c.after);
    EXPECT_EQ(DumpRow(1), c.shown);
    EXPECT_EQ(Looks(1, std::string(c.looks).size()), c.looks);
  }
}

TEST_F(ScreenTest, WriteMarkedLineEndsTheLine) {
  xCrt::WriteMarkedLine(xCrt::LightGrey, xCrt::Black, xCrt::White, "eins");
  xCrt::WriteMarked(xCrt::LightGrey, xCrt::Black, xCrt::White, "zwei");
  EXPECT_EQ(DumpRow(1), "eins");
  EXPECT_EQ(DumpRow(2), "zwei");
  EXPECT_EQ(xCrt::WhereX(), 5);
}

TEST_F(ScreenTest, PutMarkedTreatsEveryMarkAsMarkAndLeavesTheCursor) {
  struct Case {
    const char* text;
    const char* shown;
    const char* looks;
  };
  const Case cases[] = {
      {"1$$", "1", "n"},
      {"     #S suche Zeile (GENKEY)", "     S suche Zeile (GENKEY)", "nnnnnhnnnnnnnnnnnnnnnnnnnnn"},
      {"&ab%c$d", "abcd", "rrnh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    xCrt::InitScreen();
    xCrt::SetConsoleWindow(11, 3, 70, 20);
    // A place away from the text, so that a cursor moved by PutMarked would show in the checks
    // below.
    xCrt::GotoXY(4, 5);
    xCrt::PutMarked(1, 1, xCrt::LightGrey, xCrt::Black, xCrt::White, c.text);
    // Window-relative: (1, 1) is the screen cell (11, 3).
    EXPECT_EQ(DumpRow(3), std::string(10, ' ') + c.shown);
    std::string looks;
    for (std::size_t i = 0; i < std::string(c.looks).size(); ++i) {
      const auto attr = xCrt::GetCell(11 + static_cast<int>(i), 3).attr;
      looks += attr == 0x07 ? 'n' : attr == 0x0F ? 'h' : attr == 0x70 ? 'r' : '-';
    }
    EXPECT_EQ(looks, c.looks);
    EXPECT_EQ(xCrt::WhereX(), 4);
    EXPECT_EQ(xCrt::WhereY(), 5);
  }
}

TEST_F(ScreenTest, TeletypeWrapsAndScrollsInsideItsWindow) {
  xCrt::SetDesktopPattern(xCrt::LightGrey, xCrt::Black, '.');
  xCrt::FillDesktop();
  xCrt::SetConsoleWindow(3, 2, 7, 4);
  xCrt::ClearConsole();
  // The window is 5 columns by 3 rows. The 17 letters need four rows, so "abcde" scrolls out and
  // "pq" ends up in the last row, with the cursor at column 3 of row 3. The dots around it show
  // that nothing outside moved.
  xCrt::WriteText("abcdefghijklmnopq");
  // A full row of the dump is 80 characters and a line feed, so this compares the first five rows.
  EXPECT_EQ(xCrt::DumpScreen().substr(0, 5 * 81),
            std::string(80, '.') + "\n" +
            ".." "fghij" + std::string(73, '.') + "\n" +
            ".." "klmno" + std::string(73, '.') + "\n" +
            ".." "pq   " + std::string(73, '.') + "\n" +
            std::string(80, '.') + "\n");
  EXPECT_EQ(xCrt::WhereX(), 3);
  EXPECT_EQ(xCrt::WhereY(), 3);
}

// A scroll of the whole screen turns the row ring; every way of reaching the
// cells must still see the screen rows in their order.
TEST_F(ScreenTest, FullScreenScrollKeepsTheRowsInOrderForEveryAccess) {
  for (int i = 1; i <= 33; ++i) xCrt::WriteText("Zeile " + std::to_string(i) + "\r\n");
  std::string expected;
  for (int i = 10; i <= 33; ++i) expected += "Zeile " + std::to_string(i) + "\n";
  expected += "\n";
  EXPECT_EQ(xCrt::DumpScreen(), expected);
  EXPECT_EQ(xCrt::WhereY(), 25);

  // Direct output runs on from the end of a row into the next screen row.
  xCrt::PutText(79, 24, xCrt::Yellow, xCrt::Red, "abcd");
  EXPECT_EQ(xCrt::GetCell(80, 24).ch, U'b');
  EXPECT_EQ(xCrt::GetCell(1, 25).ch, U'c');
  // Red is 4 and yellow 14, which gives 0x4E.
  EXPECT_EQ(xCrt::GetCell(2, 25).attr, 0x4E);

  const std::vector<xCrt::Cell> cells = xCrt::Cells();
  ASSERT_EQ(cells.size(), 25u * 80u);
  // After 9 turns of a ring of 25 rows, screen row 16 is the last one in storage and row 17 the
  // first. The two lie on either side of the seam, where a wrong order would show.
  for (int r : {1, 16, 17, 25}) {
    for (int c : {1, 80}) EXPECT_EQ(cells[static_cast<std::size_t>((r - 1) * 80 + c - 1)], xCrt::GetCell(c, r)) << c << "," << r;
  }

  // Saved and restored after more scrolling, a window scrolled inside.
  const std::string shown = xCrt::DumpScreen(true);
  xScr::ScreenPush();
  // The cursor stands in the bottom row, so each line end scrolls and the ring has turned further
  // by the time the saved screen comes back.
  for (int i = 0; i < 7; ++i) xCrt::WriteText("weiter\r\n");
  xScr::ScreenPop();
  EXPECT_EQ(xCrt::DumpScreen(true), shown);
  xCrt::SetConsoleWindow(1, 2, 80, 3);
  xCrt::GotoXY(1, 2);
  // A line feed in the last row of a two-row window scrolls just rows 2 and 3: "Zeile 12" moves
  // up, row 3 becomes blank, and rows 1 and 4 keep their text.
  xCrt::WriteText("\n");
  EXPECT_EQ(DumpRow(1), "Zeile 10");
  EXPECT_EQ(DumpRow(2), "Zeile 12");
  EXPECT_EQ(DumpRow(3), "");
  EXPECT_EQ(DumpRow(4), "Zeile 13");
}

TEST_F(ScreenTest, TeletypeControlsMoveTheCursorWithoutTakingCells) {
  // LF keeps the column, CR goes to column 1, BS steps back (not past column 1), BEL takes nothing.
  xCrt::WriteText("ab\ncd\rX\a\b\bY\b\bZ");
  EXPECT_EQ(DumpRow(1), "ab");
  EXPECT_EQ(DumpRow(2), "Z cd");
  EXPECT_EQ(xCrt::WhereX(), 2);
}

TEST_F(ScreenTest, CursorMovesAreWindowRelativeAndInvalidOnesIgnored) {
  xCrt::SetConsoleWindow(21, 5, 40, 10);
  // Column 3, row 2 of this window is screen column 23, row 6, so 22 blanks stand before the text.
  xCrt::WriteTextAt(3, 2, "hier");
  EXPECT_EQ(DumpRow(6), std::string(22, ' ') + "hier");
  // The window is 20 columns wide and 6 rows high. Both moves are dropped as a whole, so the
  // cursor stays behind "hier", at column 7 of row 2.
  xCrt::GotoXY(21, 1);  // one past the right edge
  xCrt::GotoXY(1, 7);   // one past the bottom
  EXPECT_EQ(xCrt::WhereX(), 7);
  EXPECT_EQ(xCrt::WhereY(), 2);
  xCrt::SetConsoleWindow(50, 5, 40, 10);  // left beyond right: ignored
  EXPECT_EQ(xCrt::ConsoleWindow().left, 21);
}

TEST_F(ScreenTest, InsertDeleteAndClearStayInsideTheWindow) {
  for (int r = 1; r <= 4; ++r) xCrt::WriteTextAt(1, r, std::string(10, static_cast<char>('0' + r)));
  xCrt::SetConsoleWindow(3, 1, 6, 4);
  xCrt::GotoXY(1, 2);
  // Moves columns 3 to 6 down by one from row 2 on. The 4s that stood there in row 4 fall out of
  // the window, which is why the DeleteLine below leaves a gap in that row instead of bringing
  // them back.
  xCrt::InsertLine();
  EXPECT_EQ(DumpRow(1), "1111111111");
  EXPECT_EQ(DumpRow(2), "22    2222");
  EXPECT_EQ(DumpRow(3), "3322223333");
  EXPECT_EQ(DumpRow(4), "4433334444");
  xCrt::DeleteLine();
  EXPECT_EQ(DumpRow(2), "2222222222");
  EXPECT_EQ(DumpRow(3), "3333333333");
  EXPECT_EQ(DumpRow(4), "44    4444");
  // Window column 3 is screen column 5, so the erasing takes columns 5 and 6 and stops at the
  // window's edge.
  xCrt::GotoXY(3, 1);
  xCrt::ClearToEndOfLine();
  EXPECT_EQ(DumpRow(1), "1111  1111");
}

TEST_F(ScreenTest, CellsHoldTheGlyphsOfCodePage437AndUtf8Characters) {
  // One cell per character: a code page 437 umlaut, a UTF-8 umlaut, a frame piece, an arrow.
  xCrt::WriteText("\x84|\xC3\xA4|\xCD|\x18|\xE2\x82\xAC");
  EXPECT_EQ(DumpRow(1), "ä|ä|═|↑|€");
  EXPECT_EQ(xCrt::GetCell(3, 1).ch, U'ä');
  EXPECT_EQ(xCrt::WhereX(), 10);
  EXPECT_EQ(output_, "ä|ä|═|↑|€");
}

// Man, woman and girl joined by zero-width joiners: terminals draw one
// double-width glyph.
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

TEST_F(ScreenTest, CutsAndCountsGoByTheWidthOfEachCharacter) {
  struct Case {
    std::string text;
    int cells;
    std::string cut;
    int width;   // of the whole text
  };
  const std::vector<Case> cases = {
      {"abcdef", 3, "abc", 6},
      {"\xC3\xA4\xC3\xB6\xC3\xBC", 2, "\xC3\xA4\xC3\xB6", 3},       // UTF-8 umlauts
      {"\x84\x94\x81", 2, "\x84\x94", 3},                           // code page 437 umlauts
      {"a\xC3", 5, "a\xC3", 2},                                      // a cut-off sequence is one byte each
      {"\xE2\x82", 1, "\xE2", 2},
      {"\xE6\xBC\xA2\xE5\xAD\x97x", 3, "\xE6\xBC\xA2", 5},          // 漢字x: the second would cross
      {"\xE6\xBC\xA2\xE5\xAD\x97x", 4, "\xE6\xBC\xA2\xE5\xAD\x97", 5},
      {"\xF0\x9F\x98\x80!", 2, "\xF0\x9F\x98\x80", 3},              // an emoji takes two
      {"e\xCC\x81x", 1, "e\xCC\x81", 2},                             // e + combining acute: one cell
      {kFamily + "x", 2, kFamily, 3},                              // a joined cluster: as wide as one emoji
      {kFamily + "x", 1, "", 3},
      {"\xC2\x85", 1, "\xC2", 2},                                    // a C1 control: two glyphs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(xCrt::CutToCells(c.text, c.cells), c.cut);
    EXPECT_EQ(xCrt::TextCells(c.text), c.width);
  }
}

TEST_F(ScreenTest, WideAndCombiningCharactersLeaveWhatFollowsInItsColumn) {
  struct Case {
    const char* name;
    std::string text;   // followed by "|"
    int barColumn;
    std::string dump;   // the row as DumpScreen shows it
  };
  const std::vector<Case> cases = {
      {"CJK", "\xE6\xBC\xA2\xE5\xAD\x97", 5, "\xE6\xBC\xA2\xE5\xAD\x97|"},
      {"emoji", "a\xF0\x9F\x98\x80", 4, "a\xF0\x9F\x98\x80|"},
      {"combining", "e\xCC\x81" "e\xCC\x88", 3, "e\xCC\x81" "e\xCC\x88|"},
      {"combining without a base", "\xCC\x81", 1, "|"},
      {"code page 437", "\x84\x01", 3, "ä☺|"},
      {"joined cluster", "a" + kFamily, 4, "a" + kFamily + "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Capture(console::Sink::Plain, 25);
    xCrt::PutText(1, 1, xCrt::LightGrey, xCrt::Black, c.text + "|");
    EXPECT_EQ(xCrt::GetCell(c.barColumn, 1).ch, U'|');
    EXPECT_EQ(DumpRow(1), c.dump);
    // The teletype places the same cells.
    xCrt::GotoXY(1, 2);
    xCrt::WriteText(c.text + "|");
    EXPECT_EQ(xCrt::GetCell(c.barColumn, 2).ch, U'|');
    EXPECT_EQ(xCrt::WhereX(), c.barColumn + 1);
  }
}

TEST_F(ScreenTest, SliceTakesTheCellsOfAColumnRangeAndBlanksWhatCrossesItsEdges) {
  struct Case {
    const char* name;
    std::string text;
    int from, cells;
    std::string slice;
  };
  const std::vector<Case> cases = {
      {"from the start", "abcdef", 0, 3, "abc"},
      {"from the middle", "abcdef", 2, 3, "cde"},
      {"past the end", "abc", 2, 5, "c"},
      {"beyond the text", "abc", 5, 5, ""},
      {"none", "abc", 1, 0, ""},
      {"UTF-8 and code page 437 alike", "\xC3\xA4\x94\xC3\xBC", 1, 2, "\x94\xC3\xBC"},
      {"wide across the left edge", "\xE6\xBC\xA2\xE5\xAD\x97x", 1, 4, " \xE5\xAD\x97x"},
      {"wide across the right edge", "\xE6\xBC\xA2\xE5\xAD\x97x", 0, 3, "\xE6\xBC\xA2 "},
      {"combining marks go with their base", "ae\xCC\x81x", 1, 1, "e\xCC\x81"},
      {"and not without it", "ae\xCC\x81x", 2, 1, "x"},
      {"a joined cluster is one character", "a" + kFamily + "b", 1, 2, kFamily},
      {"and crosses an edge whole", "a" + kFamily + "b", 2, 2, " b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string slice = xCrt::SliceCells(c.text, c.from, c.cells);
    EXPECT_EQ(slice, c.slice);
    EXPECT_LE(xCrt::TextCells(slice), c.cells);
  }
}

TEST_F(ScreenTest, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
  const std::string wide = "\xE6\xBC\xA2";   // 漢
  // The two characters take columns 1 and 2, and 3 and 4. Half a wide character can't be shown, so
  // "x" at column 2 blanks column 1, and "y" at column 3 blanks column 4.
  xCrt::PutText(1, 1, 7, 0, wide + wide);
  xCrt::PutText(2, 1, 7, 0, "x");            // over the right half of the first
  xCrt::PutText(3, 1, 7, 0, "y");            // over the left half of the second
  EXPECT_EQ(DumpRow(1), " xy");
  // A double-width character at the last column does not fit: a blank stands there.
  xCrt::PutText(80, 2, 7, 0, wide);
  EXPECT_EQ(xCrt::GetCell(80, 2).ch, U' ');
  // A console window narrower than a wide character's two cells wraps it whole.
  xCrt::SetConsoleWindow(1, 5, 5, 7);
  // After "abcd" one column of the five is left. The wide character needs two, so it moves to the
  // next row and the last column stays empty.
  xCrt::WriteText("abcd" + wide);
  EXPECT_EQ(DumpRow(5), "abcd");
  EXPECT_EQ(DumpRow(6), wide);
}

TEST_F(ScreenTest, ColourTranslationAndTheConsoleAttribute) {
  struct Case {
    int fg, bg, fgOut, bgOut;
  };
  const Case cases[] = {
      {7, 0, 7, 0},     {15, 7, 15, 7},   {128, 0, 128, 0}, {143, 1, 143, 1}, {16, 0, 255, 0},
      {144, 0, 255, 0}, {7, 8, 7, 0},     {7, 15, 7, 7},    {7, 130, 7, 130}, {7, 136, 7, 0},
      {7, 143, 7, 7},   {7, 16, 7, 255},  {-1, 0, 255, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fg << "/" << c.bg);
    // In the table, foregrounds up to 15 and the tried values from 128 to 143 pass unchanged; the
    // others give 255. Backgrounds lose their brightness: 8 becomes 0, 15 becomes 7, and 136, with
    // 128 added for blinking, becomes 0 too.
    const auto [fgOut, bgOut] = xCrt::TranslateColours(c.fg, c.bg);
    EXPECT_EQ(fgOut, c.fgOut);
    EXPECT_EQ(bgOut, c.bgOut);
  }
  xCrt::SetAttribute(0);
  // Blink is 0x80, blue as background 0x10 and yellow 0x0E, together 0x9E.
  xCrt::SetColours(14 + 128, 1);
  EXPECT_EQ(xCrt::CurrentAttribute(), 0x9E);
  // Out of range: foreground 15 with blink, background 7.
  xCrt::SetColours(16, 200);
  EXPECT_EQ(xCrt::CurrentAttribute(), 0xFF);
  EXPECT_EQ(xCrt::DirectAttribute(14, 4), 0x4E);
  // DirectAttribute keeps the fourth bit of the background, which TranslateColours drops when it
  // turns 15 into 7.
  EXPECT_EQ(xCrt::DirectAttribute(15, 15), 0xFF);
}

TEST_F(ScreenTest, ShadowDarkensBothStripsAndRemovingItRestoresEveryAttribute) {
  struct Case {
    int x1, y1, x2, y2;
    bool bottomStrip, rightStrip;
  };
  const Case cases[] = {
      {10, 5, 20, 8, true, true},
      {10, 20, 20, 25, false, true},  // bottom row is the last screen row
      {60, 5, 80, 8, true, false},    // reaches column 80
      {60, 5, 79, 8, true, true},     // only column 80 can be darkened on the right
      {1, 1, 80, 25, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
    xCrt::InitScreen();
    for (int r = 1; r <= 25; ++r) {
      for (int col = 1; col <= 80; ++col) {
        // The attributes run from 0x10 to 0x7F and so never equal the shadow's 0x08. A cell with
        // 0x08 later on must have been darkened, and the varied values show a cell restored from
        // the wrong place.
        xCrt::SetCell(col, r, {static_cast<char32_t>(U'a' + (col + r) % 26), static_cast<std::uint8_t>((col * 7 + r) % 0x70 + 0x10)});
      }
    }
    const std::string before = xCrt::DumpScreen(true);
    const std::string charsBefore = xCrt::DumpScreen();
    xCrt::ShadowSave bottom, right;
    xCrt::DrawShadow(c.x1, c.y1, c.x2, c.y2, bottom, right);
    EXPECT_EQ(!bottom.bytes.empty(), c.bottomStrip);
    EXPECT_EQ(!right.bytes.empty(), c.rightStrip);
    EXPECT_EQ(xCrt::DumpScreen(), charsBefore) << "the text under a shadow stays";
    for (int r = 1; r <= 25; ++r) {
      for (int col = 1; col <= 80; ++col) {
        // The shadow is set off by two columns and one row. For the box 10,5 to 20,8, the bottom
        // strip is row 9 from column 12 to 22 and the right strip is columns 21 and 22 from row 6
        // to 9. What would lie beyond column 80 is not checked, as the loop ends there.
        const bool inBottom = c.bottomStrip && r == c.y2 + 1 && col >= c.x1 + 2 && col <= c.x2 + 2;
        const bool inRight = c.rightStrip && r >= c.y1 + 1 && r <= c.y2 + 1 && col >= c.x2 + 1 && col <= c.x2 + 2;
        if (inBottom || inRight) {
          EXPECT_EQ(xCrt::GetCell(col, r).attr, 0x08) << col << "," << r;
        } else {
          EXPECT_NE(xCrt::GetCell(col, r).attr, 0x08) << col << "," << r;
        }
      }
    }
    // The strips share the corner cells, columns 21 and 22 of row 9 in the first case. They too
    // must get back their first attribute and not the 0x08 that one strip may find after the other
    // was drawn.
    xCrt::RemoveShadow(bottom, right);
    EXPECT_EQ(xCrt::DumpScreen(true), before);
  }
}

TEST_F(ScreenTest, EmptySaveRemovesNothing) {
  // Looks just like a shadowed cell, so a removal that went by the colour instead of the saved
  // bytes would change it.
  xCrt::SetCell(5, 5, {U'x', 0x08});
  const std::string before = xCrt::DumpScreen(true);
  xCrt::RemoveShadow({}, {});
  EXPECT_EQ(xCrt::DumpScreen(true), before);
}

TEST_F(ScreenTest, StatusLinesAreDrawnOnlyWhenSetAndCutToTheRow) {
  xCrt::WriteTextAt(1, 1, "alt oben");
  xCrt::WriteTextAt(1, 25, "alt unten");
  // An empty text means that no line is set, and drawing then leaves the row as it is.
  xCrt::SetTopLine("", xCrt::White, xCrt::Blue);
  xCrt::SetBottomLine("", xCrt::Yellow, xCrt::Blue);
  xCrt::DrawTopLine();
  xCrt::DrawBottomLine();
  EXPECT_EQ(DumpRow(1), "alt oben");
  EXPECT_EQ(DumpRow(25), "alt unten");

  xCrt::SetTopLine(std::string(90, 'T'), xCrt::White, xCrt::Blue);
  xCrt::SetBottomLine(" Status", xCrt::Yellow, xCrt::Blue);
  xCrt::DrawTopLine();
  xCrt::DrawBottomLine();
  EXPECT_EQ(DumpRow(1), std::string(80, 'T'));
  EXPECT_EQ(DumpRow(2), "") << "the 81st character would spill into row 2";
  EXPECT_EQ(xCrt::GetCell(80, 1).attr, 0x1F);
  // The new text covers 7 of the 9 characters of "alt unten", and the "en" remains: drawing writes
  // the text alone and does not clear the rest of the row.
  EXPECT_EQ(DumpRow(25), " Statusen");
  EXPECT_EQ(xCrt::GetCell(2, 25).attr, 0x1E);
}

TEST_F(ScreenTest, DesktopFillsTheWindowWithItsPattern) {
  xCrt::SetConsoleWindow(2, 2, 4, 3);
  xCrt::FillDesktop();  // the start-up pattern: light shade in grey on black
  // The window is three columns by two rows from (2, 2), so column 1 and row 4 stay empty.
  EXPECT_EQ(DumpRow(2), " ▒▒▒");
  EXPECT_EQ(DumpRow(4), "");
  EXPECT_EQ(xCrt::GetCell(3, 3).attr, 0x07);
  // 176 is the code page 437 number of the light shade character; black on cyan gives 0x30.
  xCrt::SetDesktopPattern(xCrt::Black, xCrt::Cyan, 176);
  xCrt::FillDesktop();
  EXPECT_EQ(DumpRow(3), " ░░░");
  EXPECT_EQ(xCrt::GetCell(3, 3).attr, 0x30);
}

TEST_F(ScreenTest, DumpWithAttributesGivesTwoHexDigitsPerCell) {
  Capture(console::Sink::Plain, 2);
  xCrt::PutText(1, 1, xCrt::Yellow, xCrt::Red, "ab ");
  std::string grey;
  for (int i = 0; i < 77; ++i) grey += "07";
  // Two rows asked for; the model keeps the rows a view needs at the least.
  std::string rest;
  for (int row = 2; row <= xCrt::kMinScreenRows; ++row) rest += "\n070707" + grey + "\n";
  EXPECT_EQ(xCrt::ScreenRows(), xCrt::kMinScreenRows);
  EXPECT_EQ(xCrt::DumpScreen(true), "ab\n4E4E4E" + grey + "\n" + rest);
}

TEST_F(ScreenTest, RestartLineBlanksTheLineAndReturnsToItsStart) {
  // The literal is split because "c" is a hexadecimal digit and would otherwise be read as part of
  // \x81.
  xCrt::WriteText("Bitte beliebige Taste dr\x81" "cken.");
  xCrt::RestartLine();
  EXPECT_EQ(DumpRow(1), "");
  EXPECT_EQ(xCrt::WhereX(), 1);
  EXPECT_EQ(xCrt::WhereY(), 1);
}

// Plain output: the text only, every line as long as its text.
TEST_F(ScreenTest, PlainOutputHasNoControlsButLineFeeds) {
  // Bell, carriage return and backspace leave no trace in the output, so "drei" follows "zwei" on
  // one line although it overwrites it in the model. The 100 x stay one line as well, without the
  // wrap at column 80.
  xCrt::WriteText("eins\r\nzwei\a\r");
  xCrt::WriteText("\rdrei\b\b");
  xCrt::WriteLineEnd();
  xCrt::WriteMarkedLine(xCrt::LightGrey, xCrt::Black, xCrt::White, "$hell% und &invers%, 100%%");
  xCrt::WriteText(std::string(100, 'x'));
  xCrt::WriteLineEnd();
  xCrt::WriteText("\x84 \xC3\xA4\n");
  EXPECT_EQ(output_, "eins\nzweidrei\nhell und invers, 100%\n" + std::string(100, 'x') + "\nä ä\n");
}

TEST_F(ScreenTest, PlainOutputLeavesOutDrawingsAndErasesByEndingTheLine) {
  xCrt::WriteText("Punkte ");
  // Going back and erasing changes the model, but plain output can't take text back, so "Punkte "
  // remains.
  xCrt::GotoXY(1, 1);
  xCrt::ClearToEndOfLine();
  xCrt::DrawTextAt(1, 3, "\xB0\xB0\xB0");
  xScr::ProgressBar(1, 3, 50, 200, 40, 178, 0);
  xCrt::WriteTextAt(5, 1, "da");
  // "Erasing" here means ending the line with a line feed. The second call finds the line empty
  // and adds nothing, so there is no blank line before "weiter".
  xCrt::RestartLine();
  xCrt::RestartLine();  // nothing on the line any more
  xCrt::WriteText("weiter");
  EXPECT_EQ(output_, "Punkte da\nweiter");
  EXPECT_EQ(DumpRow(3), "▓▓▓▓▓▓▓▓▓▓") << "the model keeps the drawing";
}

TEST_F(ScreenTest, FullScreenIsNotAvailableInPlainOutput) {
  EXPECT_FALSE(xCrt::FullScreenAvailable());
  // Without effect on this sink: the text below still goes out at once and not just through
  // Present.
  xCrt::BeginFullScreen();
  EXPECT_FALSE(xCrt::InFullScreen());
  xCrt::WriteText("sichtbar");
  xCrt::Present();
  xCrt::EndFullScreen();
  EXPECT_EQ(output_, "sichtbar");
}

// A row of plain ASCII is kept in a short form until something needs its
// cells. A mixed sequence of writes, run once as it is and once with every
// row taken into cells after each step, must end in the same cells, the same
// cursor and the same output, in both sinks.
TEST_F(ScreenTest, RowsKeptShortEndAsRowsKeptInCells) {
  const std::vector<std::string> texts = {
      "abc", "Zeile vorher :key=v-ab", "\r\n", "\n", "\r", "x", "\xE6\xBC\xA2", "e\xCC\x81", "\x81" "ber",
      "a\xE2\x80\x8D\xE6\xBC\xA2", std::string(85, 'w'), "\b", "$hi% lo", "#G geh", "&inv%", "$$dd"};
  for (const console::Sink sink : {console::Sink::Plain, console::Sink::Terminal}) {
    testworld::ScopedEnv term("TERM", "xterm-256color");
    for (unsigned seed = 1; seed <= 200; ++seed) {
      std::vector<xCrt::Cell> cells[2];
      std::string output[2];
      int cursor[2][2];
      for (int pass = 0; pass < 2; ++pass) {
        Capture(sink, 25);
        std::mt19937 rng(seed);
        const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        for (int step = 0; step < 300; ++step) {
          const std::string& text = texts[static_cast<std::size_t>(pick(static_cast<int>(texts.size())))];
          const xCrt::Rect window = xCrt::ConsoleWindow();
          switch (pick(13)) {
            case 0: xCrt::GotoXY(1 + pick(80), 1 + pick(25)); break;
            case 11: xCrt::GotoXY(window.right - window.left + 1 - pick(4), xCrt::WhereY()); break;
            case 1: xCrt::SetConsoleWindow(1 + pick(10), 1 + pick(5), 70 + pick(11), 20 + pick(6)); break;
            case 2: xCrt::SetConsoleWindow(1, 1, 80, 25); break;
            case 3: xCrt::ClearToEndOfLine(); break;
            case 4: xCrt::RestartLine(); break;
            case 5: pick(2) ? xCrt::InsertLine() : xCrt::DeleteLine(); break;
            case 6: xCrt::PutText(1 + pick(80), 1 + pick(25), pick(16), pick(8), text); break;
            case 7: xCrt::SetColours(pick(16), pick(8)); break;
            case 8: xCrt::WriteMarkedLine(xCrt::LightGrey, xCrt::Black, xCrt::White, text); break;
            case 9: xCrt::WriteMarked(pick(16), pick(8), pick(16), text); break;
            default: xCrt::WriteText(text); break;
          }
          if (pass == 1) xCrt::Cells();
        }
        cursor[pass][0] = xCrt::WhereX();
        cursor[pass][1] = xCrt::WhereY();
        cells[pass] = xCrt::Cells();
        output[pass] = output_;
      }
      ASSERT_EQ(cells[0], cells[1]) << "seed " << seed;
      ASSERT_EQ(output[0], output[1]) << "seed " << seed;
      ASSERT_EQ(cursor[0][0], cursor[1][0]) << "seed " << seed;
      ASSERT_EQ(cursor[0][1], cursor[1][1]) << "seed " << seed;
    }
  }
}

// The terminal sink follows the model's teletype.
class TerminalScreenTest : public ScreenTest {
 protected:
  void SetUp() override { Capture(console::Sink::Terminal, 25); }
  // Members are built before SetUp runs and after the world is pinned, so TERM is set and NO_COLOR
  // is gone by the time the console is caught.
  testworld::ScopedEnv term_{"TERM", "xterm-256color"};
  testworld::ScopedEnv noColour_{"NO_COLOR", nullptr};
};

TEST_F(TerminalScreenTest, WrapIsKeptInStepWithTheModel) {
  xCrt::WriteText(std::string(85, 'x'));
  // The line end after 80 characters is sent explicitly instead of being left to the terminal's
  // own wrap, so both agree that the cursor is at column 6 of row 2.
  EXPECT_EQ(StripEscapes(output_), std::string(80, 'x') + "\r\n" + std::string(5, 'x'));
  EXPECT_EQ(xCrt::WhereX(), 6);
  EXPECT_EQ(xCrt::WhereY(), 2);
}

TEST_F(TerminalScreenTest, CursorMovesBecomeRelativeMoves) {
  xCrt::WriteText("\r\n\r\n\r\nab");      // cursor at (3, 4)
  output_.clear();
  xCrt::GotoXY(10, 2);
  // From (3, 4) to (10, 2) is two rows up; the column is given as an absolute number. Line mode
  // does not know in which row of the terminal the output began, so rows can just be relative.
  EXPECT_EQ(output_, "\x1b[2A\x1b[10G");
  output_.clear();
  xCrt::GotoXY(1, 5);
  EXPECT_EQ(output_, "\x1b[3B\x1b[1G");
  output_.clear();
  xCrt::WriteText("a\nb");  // a bare line feed keeps the column
  // "a" leaves the cursor at column 2. The column is set again after the line feed, because a
  // terminal driver may add a return to it.
  EXPECT_EQ(output_, "a\n\x1b[2Gb");
}

TEST_F(TerminalScreenTest, HighlightsBecomeColoursAndLineEndsResetThem) {
  xCrt::WriteMarkedLine(xCrt::LightGrey, xCrt::Black, xCrt::White, "a$b%c");
  // Light grey on black is the terminal's own colour; white is bright white.
  EXPECT_EQ(output_, "a\x1b(B\x1b[m\x1b[97mb\x1b(B\x1b[mc\r\n");
  output_.clear();
  xCrt::WriteMarked(xCrt::Yellow, xCrt::Red, xCrt::Black, "F");
  xCrt::WriteLineEnd();
  // The reset stands before the line end, so the red background can't run on into the next line.
  EXPECT_EQ(output_, "\x1b(B\x1b[m\x1b[93m\x1b[41mF\x1b(B\x1b[m\r\n");
}

TEST_F(TerminalScreenTest, RestartLineErasesTheLine) {
  xCrt::WriteText("...");
  output_.clear();
  xCrt::RestartLine();
  EXPECT_EQ(output_, "\r\x1b[K");
}

TEST_F(TerminalScreenTest, ProgressBarIsDrawnOnATerminal) {
  xCrt::GotoXY(1, 3);
  // Lays out the whole bar as 40 light cells; the next call then fills 50 of 200 parts, which is
  // 10 of the 40 cells.
  xScr::ProgressBar(1, 3, 0, 200, 40, 176, 2);
  xCrt::GotoXY(1, 3);
  // From here on, output_ shows that the second call sends just the ten filled cells and not the
  // thirty that stay as they were.
  output_.clear();
  xScr::ProgressBar(1, 3, 50, 200, 40, 178, 0);
  EXPECT_EQ(StripEscapes(output_), "▓▓▓▓▓▓▓▓▓▓");
  EXPECT_EQ(DumpRow(3), "▓▓▓▓▓▓▓▓▓▓" + std::string("░░░░░░░░░░░░░░░░░░░░░░░░░░░░░░"));
}

TEST_F(TerminalScreenTest, PresentDrawsOnlyChangedCellsInTheAlternateScreen) {
  ASSERT_TRUE(xCrt::FullScreenAvailable());
  xCrt::BeginFullScreen();
  // rfind with position 0 finds the sequence at the very start or not at all.
  EXPECT_EQ(output_.rfind("\x1b[?1049h", 0), 0u) << "alternate screen first";
  output_.clear();
  xCrt::WriteText("nichts");
  EXPECT_EQ(output_, "") << "in full screen the terminal gets the cells only through Present";
  xCrt::PutText(1, 2, xCrt::White, xCrt::Blue, "Titel");
  // The first Present brings both the text written by the teletype and the title, with the colours
  // in front of "T".
  xCrt::Present();
  EXPECT_NE(output_.find("\x1b[97m\x1b[44mT"), std::string::npos);
  const std::string shown = StripEscapes(output_);
  EXPECT_NE(shown.find("nichts"), std::string::npos);
  EXPECT_NE(shown.find("Titel"), std::string::npos);
  output_.clear();
  // One changed cell costs one cursor move, with the row before the column, and one character. The
  // Present after that has nothing to draw.
  xCrt::SetCell(5, 3, {U'Z', 0x07});
  xCrt::Present();
  EXPECT_NE(output_.find("\x1b[3;5H"), std::string::npos);
  EXPECT_EQ(StripEscapes(output_), "Z");
  output_.clear();
  xCrt::Present();
  EXPECT_EQ(StripEscapes(output_), "");
  // Hiding the cursor reaches the terminal with the next Present, although no cell has changed.
  xCrt::SetCursorVisible(false);
  xCrt::Present();
  EXPECT_NE(output_.find("\x1b[?25l"), std::string::npos);
  output_.clear();
  xCrt::EndFullScreen();
  EXPECT_FALSE(xCrt::InFullScreen());
  EXPECT_NE(output_.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(output_.find("\x1b[?25h"), std::string::npos) << "the user's cursor is given back";
}

TEST_F(TerminalScreenTest, AfterAChangeOfSizeEverythingIsDrawnAnewAndCutAtTheEdge) {
  xCrt::BeginFullScreen();
  // The wide character lies across the edge of the later 40-column terminal: its left half would
  // still fit, its right half not.
  xCrt::PutText(1, 1, 7, 0, std::string(39, 'a') + "\xE6\xBC\xA2" "b");   // 漢 on columns 40 and 41
  xCrt::PutText(1, 20, 7, 0, "unten");
  xCrt::Present();
  ASSERT_NE(output_.find("\xE6\xBC\xA2"), std::string::npos);
  int repaints = 0;
  // Registers the function that redraws after a change of size, for as long as this object lives;
  // the test counts its calls.
  const xCrt::RepaintScope repaint([&repaints] {
    ++repaints;
    xCrt::PutText(1, 2, 7, 0, "neu");
  });
  // The terminal shrinks to 40 x 10 before the next key is read.
  console::ScriptKeysForTests("x");
  console::ScriptResizeForTests(0, 10, 40);
  output_.clear();
  EXPECT_EQ(xKeyb::ReadKeyIdle(), 'x');
  xCrt::Present();
  EXPECT_EQ(repaints, 1);
  EXPECT_EQ(xCrt::ScreenRows(), 10);
  EXPECT_EQ(xCrt::ConsoleWindow().bottom, 10);
  // The model stays 80 columns wide and just loses rows, so the cells beyond column 40 are still
  // there although the terminal can't show them.
  EXPECT_EQ(DumpRow(1), std::string(39, 'a') + "\xE6\xBC\xA2" "b") << "rows that stay keep their cells";
  // A cleared screen, then every cell that fits: no cursor move past the
  // edge, and the wide character the edge cuts stays out.
  ASSERT_NE(output_.find("\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_LT(output_.find("\x1b[H\x1b[2J"), output_.find("aaa")) << output_;
  const std::string shown = StripEscapes(output_);
  EXPECT_EQ(shown.find("\xE6\xBC\xA2"), std::string::npos);
  // A blank takes column 40, where the left half of the wide character would have been.
  EXPECT_NE(shown.find(std::string(39, 'a') + " "), std::string::npos);
  EXPECT_NE(shown.find("neu"), std::string::npos);
  for (std::size_t at = output_.find("\x1b["); at != std::string::npos; at = output_.find("\x1b[", at + 1)) {
    int row = 0, col = 0;
    char final = 0;
    // Looks at each escape sequence and picks out the absolute cursor moves: two numbers and a
    // final "H". Colour sequences such as "\x1b[97m" lack the second number and fail the match. A
    // move beyond row 10 or column 40 would show that the old size is still in use.
    if (std::sscanf(output_.c_str() + at, "\x1b[%d;%d%c", &row, &col, &final) == 3 && final == 'H') {
      EXPECT_LE(row, 10);
      EXPECT_LE(col, 40);
    }
  }
  // Ctrl+L draws it all again.
  output_.clear();
  // No cell has changed since the last Present, so the text found below can come only from a full
  // redraw.
  platform::console::RedrawAll();
  xCrt::Present();
  EXPECT_NE(StripEscapes(output_).find(std::string(39, 'a')), std::string::npos);
  xCrt::EndFullScreen();
}

TEST_F(TerminalScreenTest, NoColorLeavesTheTextWithoutColours) {
  testworld::ScopedEnv noColour{"NO_COLOR", "1"};
  // SetUp caught the console while NO_COLOR was still absent; it is caught again so that the new
  // value takes effect.
  Capture(console::Sink::Terminal, 25);
  EXPECT_FALSE(console::UsesColour());
  xCrt::WriteMarkedLine(xCrt::Yellow, xCrt::Red, xCrt::White, "Fehler: $x%");
  // Not even a reset is sent: the marks are removed, and yellow on red leaves no sequence behind.
  EXPECT_EQ(output_, "Fehler: x\r\n");
}

}  // namespace
