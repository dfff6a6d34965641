// Tests of the host console: the bytes of the plain and terminal sinks, the
// full-screen hand-over, the key decoder, and keys from a non-terminal input.
#include "platform/console.h"
#include "platform/test_world.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace {

namespace console = platform::console;
using console::Sink;

// Checks the console by the bytes it produces. A test hands out_ to CaptureForTests together with
// a sink kind, calls output functions, and compares the captured string; key tests feed bytes to
// the decoder, a script or a pipe instead. The console is shared by the whole process, so TearDown
// releases it between tests. TERM and NO_COLOR steer the sequences, so the fixture sets them first
// and a test that needs other values declares its own ScopedEnv before it captures. PipedInputTest
// reuses this fixture and swaps standard input before Init looks at it.
class ConsoleTest : public ::testing::Test {
 protected:
  // googletest calls this before it destroys the fixture's members, so the console is released
  // while the out_ it was given still exists.
  void TearDown() override { testworld::ReleaseConsole(); }
  // Feeds one code point per call, so a character such as U+2550 is a single TtyPut. The default
  // attribute 7 is light grey on black, which the terminal sink prints without colour sequences.
  void Put(std::u32string_view text, std::uint8_t attr = 7) {
    for (char32_t ch : text) console::TtyPut(ch, attr);
  }
  // Both variables are members, so they are in place before SetUp and the test body run, and
  // therefore before a capture.
  testworld::ScopedEnv term_{"TERM", "xterm-256color"};
  testworld::ScopedEnv noColour_{"NO_COLOR", nullptr};
  std::string out_;
};

// Trace: "ab", CR and LF give "ab\n". The lone CR after "cd" neither ends nor rewinds the line,
// and the bell, cursor and wrap calls add nothing, so "e═ä" follows directly as "cde═ä\n", with
// the last two characters in UTF-8.
TEST_F(ConsoleTest, PlainSinkKeepsTheTextAndOnlyLineFeeds) {
  console::CaptureForTests(Sink::Plain, &out_);
  EXPECT_EQ(console::Kind(), Sink::Plain);
  EXPECT_FALSE(console::UsesColour());
  Put(U"ab", 0x4E);
  console::TtyCarriageReturn();
  console::TtyLineFeed();
  Put(U"cd");
  console::TtyCarriageReturn();  // a lone CR
  console::TtyBell();
  console::Bell();
  console::TtyBackspace();
  console::TtyClearToEndOfLine();
  console::TtyCursorUp(2);
  console::TtyCursorDown(1);
  console::TtyCursorToColumn(5);
  console::TtyWrap();  // plain lines do not wrap
  Put(U"e═ä");
  console::TtyLineFeed();
  console::TtyFlush();
  EXPECT_EQ(out_, "ab\ncde\xE2\x95\x90\xC3\xA4\n");
}

// A restart writes a line feed just when the current line holds text: none at the start, one after
// "...", none for the repeated call, and none after "x" was already ended by its own line feed.
TEST_F(ConsoleTest, PlainRestartEndsOnlyALineThatHasText) {
  console::CaptureForTests(Sink::Plain, &out_);
  console::TtyRestartLine();
  Put(U"...");
  console::TtyRestartLine();
  console::TtyRestartLine();
  Put(U"x");
  console::TtyLineFeed();
  console::TtyRestartLine();
  EXPECT_EQ(out_, "...\nx\n");
}

// Callers need not ask which sink is active: every full-screen call here has to be harmless on the
// plain sink, including the end of a full screen that did not begin.
TEST_F(ConsoleTest, PlainSinkHasNoFullScreen) {
  console::CaptureForTests(Sink::Plain, &out_);
  console::BeginFullScreen();
  EXPECT_FALSE(console::InFullScreen());
  // 80 * 25 makes 2000 cells, a whole screen of x, so a single cell that leaked into the plain
  // text would show in out_.
  console::Present(std::vector<console::Cell>(80 * 25, console::Cell{U'x', 7}), 25, 1, 1, true);
  console::SetCursorStyle(console::CursorStyle::Hidden);
  console::EndFullScreen();
  console::Shutdown();
  EXPECT_EQ(out_, "");
}

// The height is the third argument of the capture. The full-screen tests below rely on it to work
// with grids of one or two rows.
TEST_F(ConsoleTest, RowsAreTheCapturedHeight) {
  console::CaptureForTests(Sink::Plain, &out_, 43);
  EXPECT_EQ(console::Rows(), 43);
}

TEST_F(ConsoleTest, TerminalSinkColoursTheTextAsTheAttributeSays) {
  console::CaptureForTests(Sink::Terminal, &out_);
  // Stops here if colour is off, since each expected string below would then fail for the same
  // reason.
  ASSERT_TRUE(console::UsesColour());
  struct Case {
    std::uint8_t attr;
    const char* sequence;  // after the reset "\x1b(B\x1b[m"
  };
  // Bits 0-3 of the attribute are the foreground, 4-6 the background and 7 blinking. DOS counts
  // blue as 1 and red as 4, the terminal the other way round: 0x1E has background 1 and gives 44,
  // 0x47 has background 4 and gives 41.
  const Case cases[] = {
      {0x1E, "\x1b[93m\x1b[44m"},           // yellow on blue
      {0x0F, "\x1b[97m"},                   // white on the terminal's background
      {0x47, "\x1b[41m"},                   // light grey stays the terminal's foreground
      {0x84, "\x1b[5m\x1b[31m"},            // blinking red
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.attr));
    out_.clear();
    console::TtyPut(U'x', c.attr);
    console::TtyFlush();
    // The flush puts the colours back after the x, which is why each expected string ends in a
    // reset and the next case starts from the terminal's own colours again.
    EXPECT_EQ(out_, std::string("\x1b(B\x1b[m") + c.sequence + "x\x1b(B\x1b[m");
  }
  out_.clear();
  Put(U"plain");
  console::TtyFlush();
  EXPECT_EQ(out_, "plain") << "light grey on black is the terminal's own colour";
}

TEST_F(ConsoleTest, NoColorMeansNoColourSequences) {
  // Declared before the capture and inside the body, so it is undone before the fixture's own
  // NO_COLOR member is.
  testworld::ScopedEnv noColour{"NO_COLOR", "1"};
  console::CaptureForTests(Sink::Terminal, &out_);
  EXPECT_FALSE(console::UsesColour());
  console::TtyPut(U'x', 0x1E);
  // 0x8F also has the blink bit set; with NO_COLOR that is left out together with the colours.
  console::TtyPut(U'y', 0x8F);
  console::TtyFlush();
  EXPECT_EQ(out_, "xy");
}

TEST_F(ConsoleTest, TerminalTeletypeControls) {
  console::CaptureForTests(Sink::Terminal, &out_);
  struct Case {
    const char* name;
    // A plain function pointer suffices because the lambdas capture nothing.
    void (*op)();
    const char* bytes;
  };
  const Case cases[] = {
      {"bell", [] { console::TtyBell(); }, "\a"},
      {"wrap", [] { console::TtyWrap(); }, "\r\n"},
      {"restart", [] { console::TtyRestartLine(); }, "\r\x1b[K"},
      {"up", [] { console::TtyCursorUp(3); }, "\x1b[3A"},
      {"down", [] { console::TtyCursorDown(2); }, "\x1b[2B"},
      {"column", [] { console::TtyCursorToColumn(7); }, "\x1b[7G"},
      {"clear", [] { console::TtyClearToEndOfLine(); }, "\x1b[K"},
      {"backspace at column 1", [] { console::TtyBackspace(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Returns to column 1 so that a case does not inherit the column of the one before; the
    // backspace case depends on it, having nothing to step back over. The clear that follows drops
    // the bytes of this return.
    console::TtyCarriageReturn();
    out_.clear();
    c.op();
    EXPECT_EQ(out_, c.bytes);
  }
  // A background colour is reset before a line feed, or the new line would take it.
  out_.clear();
  console::TtyPut(U'F', 0x4E);
  console::TtyCarriageReturn();
  console::TtyLineFeed();
  // Yellow on red is set for the F, the return goes out unchanged, and the reset stands between it
  // and the line feed. There is no flush here, so these bytes reach the sink without one.
  EXPECT_EQ(out_, "\x1b(B\x1b[m\x1b[93m\x1b[41mF\r\x1b(B\x1b[m\n");
}

TEST_F(ConsoleTest, FullScreenUsesTheAlternateScreenAndGivesTheTerminalBack) {
  console::CaptureForTests(Sink::Terminal, &out_, 2);
  console::BeginFullScreen();
  EXPECT_TRUE(console::InFullScreen());
  // In order: switch to the alternate screen, save the window title, move home, clear. Shutdown
  // below undoes the first two.
  EXPECT_EQ(out_, "\x1b[?1049h\x1b[22;0;0t\x1b[H\x1b[2J");
  // Two rows of 80 columns. Index 81 is row 2, column 2, because 81 = 1 * 80 + 1.
  std::vector<console::Cell> cells(160, console::Cell{U' ', 0x17});
  cells[81] = {U'▒', 0x9E};  // blinking yellow on blue at (2, 2)
  out_.clear();
  console::Present(cells, 2, 3, 2, false);
  EXPECT_NE(out_.find("\x1b(B\x1b[m\x1b[5m\x1b[93m\x1b[44m\xE2\x96\x92"), std::string::npos);
  // The final sequence is six bytes long. It also shows the argument order of Present: the row
  // count 2, then column 3, then row 2.
  EXPECT_EQ(out_.substr(out_.size() - 6), "\x1b[2;3H") << "the cursor ends where the model has it";
  out_.clear();
  // Changes the character but keeps attribute 0x17, the one the previous Present ended with, so no
  // colour sequence is due.
  cells[0].ch = U'A';
  console::Present(cells, 2, 3, 2, false);
  EXPECT_EQ(out_, "\x1b[1;1HA\x1b[2;3H") << "only the changed cell, in the colours already set";
  out_.clear();
  console::TtyPut(U'z', 7);  // teletype output does not write into the view
  console::Shutdown();
  EXPECT_FALSE(console::InFullScreen());
  // Shutdown without EndFullScreen still leaves the view: colours are reset, the cursor is made
  // visible again, and then the normal screen and the title come back. The z put during the view
  // appears nowhere.
  EXPECT_EQ(out_, "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[?1049l\x1b[23;0;0t");
}

TEST_F(ConsoleTest, PaddingOfTheTerminalEntryNeverReachesTheScreen) {
  // vt100 asks for delays such as "$<5>" in cup, clear, el and sgr0.
  testworld::ScopedEnv term{"TERM", "vt100"};
  console::CaptureForTests(Sink::Terminal, &out_, 2);
  Put(U"zeile");
  console::TtyRestartLine();
  console::BeginFullScreen();
  std::vector<console::Cell> cells(160, console::Cell{U' ', 0x70});
  // Attribute 0x70 differs from the default, so the drawing needs attribute changes as well as
  // cursor moves, and both come from the vt100 entry.
  console::Present(cells, 2, 1, 1, true);
  console::EndFullScreen();
  console::Shutdown();
  EXPECT_EQ(out_.find("$<"), std::string::npos) << out_;
  // Guards against passing by sending nothing: the vt100 form of the clear must be there, and the
  // next line asks the same of the cursor move.
  EXPECT_NE(out_.find("\x1b[H\x1b[J"), std::string::npos) << "the clear itself is sent";
  EXPECT_NE(out_.find("\x1b[1;1H"), std::string::npos);
}

// Wide East Asian characters and the emoji take two cells, a combining accent and the zero-width
// space none. The control character counts as one although wcwidth reports -1 for it, since its
// cell still shows something.
TEST_F(ConsoleTest, CellWidthsComeFromTheCLibrary) {
  struct Case {
    char32_t ch;
    int width;
  };
  const std::vector<Case> cases = {
      {U'a', 1}, {U'ä', 1}, {U'▒', 1}, {U'☺', 1}, {U'\x07', 1},        // controls show a stand-in
      {U'漢', 2}, {U'テ', 2}, {U'😀', 2}, {U'\u0301', 0}, {U'\u200B', 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.ch));
    EXPECT_EQ(console::CellWidth(c.ch), c.width);
  }
}

TEST_F(ConsoleTest, DoubleWidthCharactersTakeTwoCellsAndTheEdgeCutsThem) {
  console::CaptureForTests(Sink::Terminal, &out_, 1);
  console::BeginFullScreen();
  std::vector<console::Cell> cells(80, console::Cell{U' ', 0x07});
  cells[0] = {U'漢', 0x07};
  // The right half of a wide character holds this marker instead of a character of its own.
  cells[1] = {console::kWideTail, 0x07};
  // The combining accent travels in the cell of its base letter, so it takes no column and x stays
  // in the fourth cell.
  cells[2] = {U'e', 0x07, {U'\u0301', 0}};
  cells[3] = {U'x', 0x07};
  cells[79] = {U'字', 0x07};   // no right half: shown as a blank
  out_.clear();
  console::Present(cells, 1, 1, 1, true);
  // One move to the start: the wide glyph advances the cursor over both cells.
  EXPECT_NE(out_.find("\xE6\xBC\xA2" "e\xCC\x81x"), std::string::npos) << out_;
  // A move to column 3 or 4 would mean that the count of columns went wrong after the wide
  // character or after the accent.
  EXPECT_EQ(out_.find("\x1b[1;3H"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("\x1b[1;4H"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("\xE5\xAD\x97"), std::string::npos);
}

TEST_F(ConsoleTest, AfterAJoinedClusterTheNextCellIsAddressedAnew) {
  console::CaptureForTests(Sink::Terminal, &out_, 1);
  console::BeginFullScreen();
  std::vector<console::Cell> cells(80, console::Cell{U' ', 0x07});
  // Terminals disagree on how far man, joiner, woman moves the cursor.
  cells[0] = {U'\U0001F468', 0x07, {console::kZeroWidthJoiner, U'\U0001F469'}};
  cells[1] = {console::kWideTail, 0x07};
  cells[2] = {U'x', 0x07};
  out_.clear();
  console::Present(cells, 1, 1, 1, true);
  EXPECT_NE(out_.find("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\x1b[1;3Hx"), std::string::npos) << out_;
}

TEST_F(ConsoleTest, WithoutColoursTheFullScreenShowsBackgroundsReversed) {
  testworld::ScopedEnv noColour{"NO_COLOR", "1"};
  console::CaptureForTests(Sink::Terminal, &out_, 1);
  console::BeginFullScreen();
  std::vector<console::Cell> cells(80, console::Cell{U' ', 0x07});
  cells[0] = {U'S', 0x70};
  out_.clear();
  console::Present(cells, 1, 1, 1, true);
  // 0x70 has a background other than black, which is shown as reverse video; the reset must come
  // before the next blank or that would be reversed too.
  EXPECT_NE(out_.find("\x1b[7mS\x1b(B\x1b[m "), std::string::npos);
  // These two prefixes catch the colour codes 30-37 and 40-47, whatever digit follows.
  EXPECT_EQ(out_.find("\x1b[3"), std::string::npos);
  EXPECT_EQ(out_.find("\x1b[4"), std::string::npos);
}

TEST_F(ConsoleTest, DecoderTurnsTerminalSequencesIntoDosKeys) {
  const std::string esc = "\x1b";
  auto ext = [](int scan) { return std::string{'\0', static_cast<char>(scan)}; };
  struct Case {
    std::string input;
    bool more;
    std::size_t length;
    std::string keys;
  };
  const Case cases[] = {
      {esc + "[A", true, 3, ext(72)},        {esc + "OA", true, 3, ext(72)},
      {esc + "[B", true, 3, ext(80)},        {esc + "[5~", true, 4, ext(73)},
      {esc + "[6~", true, 4, ext(81)},       {esc + "[H", true, 3, ext(71)},
      {esc + "[1~", true, 4, ext(71)},       {esc + "[F", true, 3, ext(79)},
      {esc + "[4~", true, 4, ext(79)},       {esc + "OP", true, 3, ext(59)},
      {esc + "[11~", true, 5, ext(59)},      {esc + "[[A", true, 4, ext(59)},
      {esc + "OS", true, 3, ext(62)},        {esc + "[14~", true, 5, ext(62)},
      {esc + "[21~", true, 5, ext(68)},      {esc + "[Z", true, 3, ext(15)},
      {esc + "[1;3P", true, 6, ext(104)},    {esc + "[1;2P", true, 6, ext(84)},
      {esc + "O2P", true, 4, ext(84)},       {esc + "[1;5A", true, 6, ext(141)},
      {esc + "[1;2A", true, 6, ext(72)},     {esc + "[24;5~", true, 7, ext(138)},
      {"\x11", true, 1, "\x11"},             {"\r", true, 1, "\r"},
      {"\n", true, 1, "\r"},                 {"\x7f", true, 1, "\b"},
      {"q", true, 1, "q"},                   {std::string(1, '\0'), true, 1, ext(3)},
      {esc, true, 0, ""},                    {esc, false, 1, esc},
      {esc + "[", true, 0, ""},              {esc + "[", false, 1, esc},
      {esc + "[1;", true, 0, ""},            {esc + "x", true, 1, esc},
      {esc + esc + "[A", true, 1, esc},      {esc + "[A" + esc + "[B", true, 3, ext(72)},
      {esc + "[200~", true, 6, ""},          {esc + "[<0;1;1M", true, 9, ""},
      {esc + "[1" "\x07", true, 3, ""},       {"\xC3\xBC", true, 2, "\x81"},
      {"\xC3\x9F", true, 2, "\xE1"},         {"\xC3", true, 0, ""},
      {"\xC3", false, 1, "\xC3"},            {"\xFC", true, 1, "\xFC"},
      // Characters without a code page 437 letter come whole after their scan code.
      {"\xE2\x82\xAC", true, 3, ext(0xFE) + "\xE2\x82\xAC"},
      {"\xE4\xB8\xAD" "a", true, 3, ext(0xFE) + "\xE4\xB8\xAD"},
      {"\xF0\x9F\x98\x80", true, 4, ext(0xFE) + "\xF0\x9F\x98\x80"},
      {"\xE2\x82", true, 0, ""},             {"\xC2\x85", true, 2, ""},
      {esc + "[1;2H", true, 6, ext(0xB0)},   {esc + "[1;2~", true, 6, ext(0xB0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input) + (c.more ? " (more may follow)" : " (complete)"));
    const console::DecodedKey k = console::DecodeTerminalKey(c.input, c.more);
    EXPECT_EQ(k.length, c.length);
    EXPECT_EQ(k.keys, c.keys);
  }
}

TEST_F(ConsoleTest, ScriptedKeysEndInEscapeEveryTime) {
  // The explicit length keeps the zero in the script. Zero and H (72) together are the cursor-up
  // key, read as two separate bytes.
  console::ScriptKeysForTests(std::string("a\0H", 3));
  EXPECT_TRUE(console::KeyWaiting());
  EXPECT_FALSE(console::KeyInputEnded());
  EXPECT_EQ(console::ReadKeyByte(), 'a');
  EXPECT_EQ(console::ReadKeyByte(), 0);
  EXPECT_EQ(console::ReadKeyByte(), 'H');
  EXPECT_FALSE(console::KeyWaiting());
  EXPECT_TRUE(console::KeyInputEnded());
  // After the script, each read gives Escape instead of waiting, so a loop that reads until Escape
  // comes to an end.
  EXPECT_EQ(console::ReadKeyByte(), 27);
  EXPECT_EQ(console::ReadKeyByte(), 27);
}

// Standard input replaced by a pipe for one test.
class PipedInputTest : public ConsoleTest {
 protected:
  // The order matters: the real standard input is saved before dup2 overwrites it, and Init runs
  // after the swap because it looks at the new input.
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    savedStdin_ = dup(STDIN_FILENO);
    ASSERT_GE(savedStdin_, 0);
    ASSERT_EQ(dup2(fds_[0], STDIN_FILENO), STDIN_FILENO);
    // Descriptor 0 now refers to the read end, so the first copy of it is not needed.
    close(fds_[0]);
    console::Init();  // decides afresh: the input is not a terminal
    console::CaptureForTests(Sink::Plain, &out_);
  }
  // Closes the write end unless the test did, then gives standard input back before the console is
  // released.
  void TearDown() override {
    if (fds_[1] >= 0) close(fds_[1]);
    dup2(savedStdin_, STDIN_FILENO);
    close(savedStdin_);
    ConsoleTest::TearDown();
  }
  // Comparing with the full size makes a short write a failure too.
  void Send(const std::string& bytes) { ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void CloseInput() {
    close(fds_[1]);
    // Marks the end as closed so that TearDown does not close the same number again.
    fds_[1] = -1;
  }
  int fds_[2] = {-1, -1};
  int savedStdin_ = -1;
};

TEST_F(PipedInputTest, EveryByteIsAKeyAndTheEndIsEscape) {
  // The write end is still open, so an empty pipe means no key yet, not the end of the input.
  EXPECT_FALSE(console::KeyWaiting()) << "nothing sent yet: no wait";
  EXPECT_FALSE(console::KeyInputEnded());
  Send(std::string("\x1b[A\n", 4));
  CloseInput();
  EXPECT_TRUE(console::KeyWaiting());
  // Piped bytes bypass the decoder: ESC [ A arrives as three keys and the line feed stays a line
  // feed. The two closing 27s are the end of the input, read twice.
  for (int expected : {27, int('['), int('A'), int('\n'), 27, 27}) EXPECT_EQ(console::ReadKeyByte(), expected);
  EXPECT_FALSE(console::KeyWaiting());
  EXPECT_TRUE(console::KeyInputEnded());
}

}  // namespace
