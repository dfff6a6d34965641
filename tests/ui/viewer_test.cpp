// The INI viewer of VI and V2 on a captured terminal: the screens shown while
// it waits for keys (rebuilt from the terminal stream), the screen given back
// afterwards, the refusals, and the printed form without a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/inidoc.h"
#include "platform/console.h"
#include "platform/test_world.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/scrstack.h"
#include "textstore/textbase.h"
#include "ui/selectbox.h"
#include "ui/terminal_replay.h"
#include "ui/viewer.h"
#include "ui/windows.h"

namespace {

using namespace std::string_literals;
namespace console = platform::console;

const std::string kDown = "\0P"s;
const std::string kEnd = "\0O"s;
const std::string kEnter = "\r";
const std::string kEnterAlternate = "\x1b[?1049h";
const std::string kLeaveAlternate = "\x1b[?1049l";

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Lines joined by LF, without a line end after the last, so that the file
// has exactly as many lines as given.
std::string FileOf(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// A screen dump (text only, or with attribute lines) whose row `row` reads `text`.
std::string Rows(const std::string& dump, int row, const std::string& text, bool withAttributes = false) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (std::size_t nl; (nl = dump.find('\n', pos)) != std::string::npos; pos = nl + 1)
    lines.push_back(dump.substr(pos, nl - pos));
  lines[static_cast<std::size_t>((withAttributes ? 2 : 1) * (row - 1))] = text;
  std::string out;
  for (const std::string& l : lines) out += l + '\n';
  return out;
}

class ViewerTest : public testfix::IniFileTest {
 protected:
  void SetUp() override {
    IniFileTest::SetUp();
    // The plain ANSI sequences the replay reads.
    unsetenv("TERM");
    unsetenv("NO_COLOR");
    console::CaptureForTests(console::Sink::Terminal, &terminal_, 25);
    xCrt::InitScreen();
    xWin::ResetWindows();
    xKeyb::ResetKeyboard();
    xScr::InitScreenStack();
    xSBox::ResetSelectBox();
    run::TitleLine = "Quendal Test";
  }

  void TearDown() override {
    testworld::ReleaseConsole();
    IniFileTest::TearDown();
  }

  void Load(const std::string& command, const std::string& content) {
    Write("TEST.INI", content);
    SetTokens({"TEST.INI", command});
    engine::LoadIniDocument();
  }

  // Runs the viewer with scripted keys (the end of the script is Escape) and
  // returns the screens it showed. Checks that the screen is given back.
  std::vector<replay::Frame> View(const std::string& command, const std::string& keys) {
    console::ScriptKeysForTests(keys);
    // The line-mode screen as it will be once the viewer has announced itself.
    const std::string expected = Rows(xCrt::DumpScreen(true), xCrt::WhereY(), "Kommando: " + command, true);
    terminal_.clear();
    if (command == "V2")
      xView::ViewSections();
    else
      xView::ViewFile();
    EXPECT_EQ(xCrt::DumpScreen(true), expected);
    EXPECT_EQ(xScr::StackDepth(), 0);
    EXPECT_FALSE(xText::IsOpen());
    EXPECT_NE(terminal_.find(kEnterAlternate), std::string::npos);
    EXPECT_GT(terminal_.rfind(kLeaveAlternate), terminal_.rfind(kEnterAlternate));
    return replay::FullScreenFrames(terminal_);
  }

  std::string terminal_;
};

const std::string kDesk = "▒";

TEST_F(ViewerTest, ShortFileGetsABoxJustHighEnoughWithoutScrollBar) {
  // A tilde is text here, and a UTF-8 line is cut by characters, not bytes,
  // with a mark in the last cell.
  Load("VI", FileOf({"[Pfade]", "Kurz=C:\\PROGRA~1\\QUENDAL   ", "Lang=" + Repeat("\xC3\xA4", 80)}));
  const auto frames = View("VI", "");
  ASSERT_EQ(frames.size(), 1u);
  const replay::Frame& f = frames[0];

  std::string box;
  for (int row = 1; row <= 8; ++row) box += f.Text(row) + "\n";
  EXPECT_EQ(box,
            " Quendal Test" + Repeat(kDesk, 67) + "\n" +
            Repeat(kDesk, 80) + "\n" +
            "▒╒═╡ Datei : TEST.INI ╞══════════════════════════════════════════════════════╕▒▒\n"
            "▒│[Pfade]                                                                    │▒▒\n"
            "▒│Kurz=C:\\PROGRA~1\\QUENDAL                                                   │▒▒\n"
            "▒│Lang=" + Repeat("ä", 68) + "» │▒▒\n"
            "▒╘ ESC = Ende ═══════════════════════════════════════════════════════════════╛▒▒\n" +
            Repeat(kDesk, 80) + "\n");
  // The bottom line says where the view stands.
  EXPECT_EQ(f.Text(25), " Nur Ansicht: die Datei wird nicht verändert" + std::string(22, ' ') + "Zeile 1 von 3 ");

  // No scroll bar: the right frame line keeps the frame colours.
  for (int row = 4; row <= 6; ++row) EXPECT_EQ(f.At(78, row).attr, 0x78) << row;
  EXPECT_EQ(f.At(3, 4).attr, 0x70);     // text 0 on 7
  EXPECT_EQ(f.At(1, 3).attr, 0x31);     // desktop 1 on 3
  EXPECT_EQ(f.At(2, 1).attr, 0x1F);     // top line 15 on 1
  EXPECT_EQ(f.At(2, 25).attr, 0x1E);    // bottom line 14 on 1
  EXPECT_EQ(f.At(4, 7).attr, 0x70);     // help line 0 on 7
  EXPECT_EQ(f.At(76, 6).attr, 0x78);    // the cut mark in the frame's colours
  EXPECT_EQ(f.At(75, 6).attr, 0x70);
  // The drop shadow: below the box and two columns to its right.
  EXPECT_EQ(f.At(3, 8).attr, 0x31);
  EXPECT_EQ(f.At(4, 8).attr, 0x08);
  EXPECT_EQ(f.At(80, 8).attr, 0x08);
  EXPECT_EQ(f.At(79, 4).attr, 0x08);
  EXPECT_EQ(f.At(79, 3).attr, 0x31);
}

TEST_F(ViewerTest, LongFileEndShowsTheLastLinesWithTheScrollBarAtTheBottom) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 1000; ++i) lines.push_back("Zeile " + std::string(i < 10 ? "000" : i < 100 ? "00" : i < 1000 ? "0" : "") + std::to_string(i));
  Load("VI", FileOf(lines));
  const auto frames = View("VI", kEnd);
  ASSERT_EQ(frames.size(), 1u);
  const replay::Frame& f = frames[0];
  // 25 rows: the window shows 20 lines on rows 4 to 23.
  for (int row = 4; row <= 23; ++row) {
    EXPECT_EQ(f.Text(row, 3, 12), lines[static_cast<std::size_t>(976 + row)]) << row;
  }
  EXPECT_EQ(f.Text(24, 2, 14), "╘ ESC = Ende ");
  std::string bar;
  for (int row = 4; row <= 23; ++row) bar += f.Text(row, 78, 78);
  EXPECT_EQ(bar, "↑" + Repeat("▒", 17) + "■≡");
  EXPECT_EQ(f.At(78, 4).attr, 0x78);
}

TEST_F(ViewerTest, SectionViewShowsTheSectionAndEscapeReturnsToTheListFromItsStart) {
  Load("V2", FileOf({"[Eins]", "a=1", "a=2", "a=3", "a=4", "a=5", "a=6", "a=7", "",
                     "[Zwei] ", "b=1", "b=2 ~ b", "b=3", "",
                     "[Drei]", "c=1"}));
  ASSERT_EQ(engine::SectionIndex.Entries[2].FirstLine, 10);
  ASSERT_EQ(engine::SectionIndex.Entries[2].LastLine, 14);
  // The second section is picked; the end of the keys leaves both views.
  const auto frames = View("V2", kDown + kEnter);
  ASSERT_EQ(frames.size(), 2u);

  const replay::Frame& section = frames[0];
  std::string box;
  for (int row = 4; row <= 10; ++row) box += section.Text(row, 8, 80) + "\n";
  EXPECT_EQ(box,
            "╒═╡Abschnitt: [ZWEI] ╞════════════════════════════════════════════════╕▒▒\n"
            "│[Zwei]                                                               │▒▒\n"
            "│b=1                                                                  │▒▒\n"
            "│b=2 ~ b                                                              │▒▒\n"
            "│b=3                                                                  │▒▒\n"
            "│                                                                     │▒▒\n"
            "╘ ESC = Zurück ═══════════════════════════════════════════════════════╛▒▒\n");
  EXPECT_EQ(section.At(9, 5).attr, 0x1F);    // text 15 on 1
  EXPECT_EQ(section.At(8, 4).attr, 0x17);    // frame 7 on 1
  EXPECT_EQ(section.Text(3, 2, 41), "╒═╡ Abschnitte aus Datei: TEST.INI ╞═══╕");

  const replay::Frame& list = frames[1];
  std::string listBox;
  for (int row = 3; row <= 7; ++row) listBox += list.Text(row, 2, 41) + "\n";
  EXPECT_EQ(listBox,
            "╒═╡ Abschnitte aus Datei: TEST.INI ╞═══╕\n"
            "│[EINS]                                │\n"
            "│[ZWEI]                                │\n"
            "│[DREI]                                │\n"
            "╘ ESC = Ende, Auswahl mit ◄─┘ ═════════╛\n");
  // The bar is back on the first section.
  EXPECT_EQ(list.At(3, 4).attr, 0x07);
  EXPECT_EQ(list.At(3, 5).attr, 0x70);
  EXPECT_EQ(list.At(3, 6).attr, 0x70);
  // The section view is gone.
  EXPECT_EQ(list.Text(5, 42, 80), Repeat(kDesk, 39));
}

TEST_F(ViewerTest, SectionListReachesEverySectionOfALongFile) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 501; ++i) {
    lines.push_back("[S" + std::to_string(i) + "]");
    lines.push_back("k=" + std::to_string(i));
  }
  Load("V2", FileOf(lines));
  // End takes the bar to the last section; Enter opens it.
  const auto frames = View("V2", kEnd + kEnter);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].Text(4, 8, 29), "╒═╡Abschnitt: [S501] ╞");
  EXPECT_EQ(frames[0].Text(5, 9, 14), "[S501]");
  EXPECT_EQ(frames[0].Text(6, 9, 13), "k=501");
}

// Lines "Zeile 0001" ... "Zeile 1000".
std::vector<std::string> ThousandLines() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 1000; ++i) {
    const std::string n = std::to_string(i);
    lines.push_back("Zeile " + std::string(4 - n.size(), '0') + n);
  }
  return lines;
}

TEST_F(ViewerTest, SearchFindsTheNextLineFromTheStartIgnoringCaseAndWraps) {
  // Line 2 is UTF-8, line 3 code page 437; the typed text is code page 437
  // (as the tests write it) or UTF-8 (as the prompt hands it over).
  Load("VI", FileOf({"[Eins]", "Name=Gr\xC3\xB6\xC3\x9F" "e", "NAME=GR\x99SSE", "x=1"}));
  xText::OpenTextBase();
  struct Case {
    const char* name;
    std::string text;
    std::int32_t from, first, count;
    std::int32_t hit;
    bool backward = false;
  };
  const std::vector<Case> cases = {
      {"from the first line", "name", 1, 1, 4, 2},
      {"the start line itself counts", "name", 3, 1, 4, 3},
      {"wraps at the end", "name", 4, 1, 4, 2},
      {"capital umlaut finds the UTF-8 form", "GR\x99", 1, 1, 4, 2},
      {"small umlaut finds the capital", "gr\x94ss", 1, 1, 4, 3},
      {"a miss", "fehlt", 1, 1, 4, 0},
      {"items of a section: item 1 is line 3", "name", 1, 3, 2, 1},
      {"only the section's lines", "[eins]", 1, 2, 3, 0},
      {"typed UTF-8 finds the code page 437 form", "gr\xC3\xB6", 3, 1, 4, 3},
      {"typed UTF-8 finds the UTF-8 form", "gr\xC3\xB6\xC3\x9F", 3, 1, 4, 2},
      {"backward: the start line itself counts", "name", 3, 1, 4, 3, true},
      {"backward: the line before", "name", 4, 1, 4, 3, true},
      {"backward wraps at the start", "name", 1, 1, 4, 3, true},
      {"backward in a section", "[eins]", 2, 1, 2, 1, true},
      {"backward miss", "fehlt", 2, 1, 4, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xView::FindLine(c.text, c.from, c.first, c.count, c.backward), c.hit);
  }
  xText::CloseTextBase();
}

TEST_F(ViewerTest, SearchKeysMoveTheViewAndTheBottomLineReports) {
  Load("VI", FileOf(ThousandLines()));
  // The status text, and the position at the right end of the 80 columns.
  const auto at = [](int line) {
    const std::string where = "Zeile " + std::to_string(line) + " von 1000 ";
    return " Nur Ansicht: die Datei wird nicht verändert" + std::string(36 - where.size(), ' ') + where;
  };
  // The screen shown when the keys run out (the view is drawn only then).
  struct Case {
    const char* name;
    std::string keys;
    std::string top;       // row 4
    std::string bottom;    // row 25
  };
  const std::vector<Case> cases = {
      {"the prompt", "/zeile 05", "Zeile 0001", " Suche: zeile 05"},
      {"first hit on top", "/zeile 05\r", "Zeile 0500", at(500)},
      {"F7 and F3 as / and n", "\0Azeile 05\r\0="s, "Zeile 0501", at(501)},
      {"n finds the next", "/zeile 05\rn", "Zeile 0501", at(501)},
      {"a miss leaves the view", "/zeile 05\rn/xyz\r", "Zeile 0501", " Suche: xyz  nicht gefunden"},
      {"wraps at the end", "\0O/zeile 0002\r"s, "Zeile 0002", at(2)},
      {"Escape gives up", "/zeile 05\r/abc\x1b", "Zeile 0500", at(500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frames = View("VI", c.keys);
    ASSERT_FALSE(frames.empty());
    const bool shown = std::any_of(frames.begin(), frames.end(), [&](const replay::Frame& f) {
      return f.Text(4, 3, 12) == c.top && f.Text(25).rfind(c.bottom, 0) == 0;
    });
    EXPECT_TRUE(shown) << frames.back().Dump();
  }
}

TEST_F(ViewerTest, ChangeOfSizeLaysTheViewOutAgainAndCutsItCleanly) {
  Load("VI", FileOf(ThousandLines()));
  // After PgDn (two key bytes) the terminal shrinks to 60 x 15, then grows back.
  console::ScriptKeysForTests("\0Q"s);
  console::ScriptResizeForTests(2, 15, 60);
  console::ScriptResizeForTests(2, 25, 80);
  terminal_.clear();
  xView::ViewFile();
  const auto frames = replay::FullScreenFrames(terminal_);
  const auto small = std::find_if(frames.begin(), frames.end(),
                                  [](const replay::Frame& f) { return f.Text(15, 1, 13) == " Nur Ansicht:"; });
  ASSERT_NE(small, frames.end()) << terminal_;
  // The window reaches the row above the last: ten lines, the top line kept.
  EXPECT_EQ(small->Text(3, 1, 20), "▒╒═╡ Datei : TEST.IN");
  for (int row = 4; row <= 13; ++row) EXPECT_EQ(small->Text(row, 3, 12), "Zeile 00" + std::to_string(16 + row)) << row;
  EXPECT_EQ(small->Text(14, 2, 14), "╘ ESC = Ende ");
  // Nothing beyond the terminal's 60 columns and 15 rows.
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(small->Text(row, row <= 15 ? 61 : 1, 80), std::string(row <= 15 ? 20 : 80, ' ')) << row;
  }
  // Grown back: the full view again from the same top line.
  const replay::Frame& big = *std::find_if(small, frames.end(),
                                           [](const replay::Frame& f) { return f.Text(25, 1, 13) == " Nur Ansicht:"; });
  for (int row = 4; row <= 23; ++row) EXPECT_EQ(big.Text(row, 3, 12), "Zeile 00" + std::to_string(16 + row)) << row;
  EXPECT_EQ(big.Text(24, 2, 14), "╘ ESC = Ende ");
  EXPECT_EQ(big.Text(4, 78, 78), "↑");
  EXPECT_EQ(big.Text(25, 61, 80), "  Zeile 20 von 1000 ");
  EXPECT_EQ(big.Text(3, 79, 80), "▒▒");
  EXPECT_EQ(xCrt::ScreenRows(), 25);
}

TEST_F(ViewerTest, SectionViewWithoutSectionsIsRefusedAndNothingIsDrawn) {
  Load("V2", FileOf({"a=1", "b=2"}));
  const std::string before = xCrt::DumpScreen(false);
  const int row = xCrt::WhereY();
  terminal_.clear();
  xView::ViewSections();
  EXPECT_EQ(run::State.lastErrorNumber, 31);
  // Only the error line is new on the screen, and no full screen was taken.
  const std::string expected = Rows(before, row, "Fehler: In Datei: TEST.INI sind keine Abschnitte vorhanden.");
  EXPECT_EQ(xCrt::DumpScreen(false), expected);
  EXPECT_EQ(terminal_.find(kEnterAlternate), std::string::npos);
  EXPECT_EQ(xScr::StackDepth(), 0);
}

TEST_F(ViewerTest, WithoutTerminalTheViewIsPrinted) {
  struct Case {
    const char* command;
    std::string printed;
  };
  const std::vector<Case> cases = {
      // TAB, a lone CR, backspace and bell show their glyphs, as on the full screen.
      {"VI", "Kommando: VI\n[Eins]\na=1 ~\n\n[Zwei]\n\xC3\xA4=2\nt○♪◘•\n"},
      {"V2", "Kommando: V2\n[EINS]\n[ZWEI]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    console::CaptureForTests(console::Sink::Plain, &screen_, 25);
    xCrt::InitScreen();
    Load(c.command, FileOf({"[Eins]", "a=1 ~", "", "[Zwei]", "\x84=2", "t\t\r\b\a"}));
    screen_.clear();
    if (std::string(c.command) == "V2")
      xView::ViewSections();
    else
      xView::ViewFile();
    EXPECT_EQ(screen_, c.printed);
    EXPECT_FALSE(xText::IsOpen());
  }
}

}  // namespace
