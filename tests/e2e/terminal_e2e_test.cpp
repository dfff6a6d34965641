// The full-screen views in a real terminal: the binary runs in a shell inside
// a detached tmux session of 80 x 25; keys go in with send-keys and the screen
// is read back with capture-pane. Each session has its own server, ended in
// the fixture's teardown.
#include <gtest/gtest.h>

#include <filesystem>
#include <locale.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kTmux = "/usr/bin/tmux";

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Numbered(int n, int width) {
  std::string digits = std::to_string(n);
  return "Zeile " + std::string(static_cast<std::size_t>(width) - digits.size(), '0') + digits;
}

// "Zeile 0001" ... without a line end after the last line, so the file has
// exactly `count` lines.
std::string NumberedLines(int count, int width) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += (i > 1 ? "\n" : "") + Numbered(i, width);
  return out;
}

// The million-line file is made once per test program and shared through a
// link in each test's directory.
const std::filesystem::path& MillionLineFile() {
  static const e2e::TempDir shared;
  static const std::filesystem::path path = [] {
    const std::filesystem::path p = shared.path() / "MILLION.INI";
    std::ofstream f(p, std::ios::binary);
    f << NumberedLines(1000000, 7);
    return p;
  }();
  return path;
}

// The display width of one character as a terminal counts it.
int CharWidth(char32_t ch) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  const locale_t old = uselocale(utf8);
  const int w = wcwidth(static_cast<wchar_t>(ch));
  uselocale(old);
  return w < 0 ? 1 : w;
}

struct ScreenChar {
  int column;   // where it starts
  int width;
  std::string text;
};

// The characters of a captured row with the screen column each starts at.
std::vector<ScreenChar> Columns(const std::string& row) {
  std::vector<ScreenChar> out;
  int col = 1;
  for (std::size_t i = 0; i < row.size();) {
    const auto b = static_cast<unsigned char>(row[i]);
    const std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t ch = len == 1 ? b : b & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len && i + k < row.size(); ++k) ch = (ch << 6) | (row[i + k] & 0x3F);
    const int w = CharWidth(ch);
    out.push_back({col, w, row.substr(i, len)});
    col += w;
    i += len;
  }
  return out;
}

// The character that starts at screen column `col` of a captured row.
std::string AtColumn(const std::string& row, int col) {
  for (const ScreenChar& c : Columns(row))
    if (c.column == col && c.width > 0) return c.text;
  return "";
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kTmux, X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
    dir_.write("tmux.conf", "set -g status off\n");
  }

  void TearDown() override {
    for (const std::string& server : servers_) Tmux({"kill-server"}, server);
  }

  // Runs a tmux command against the newest server, or the one named.
  e2e::Result Tmux(std::vector<std::string> args, const std::string& server = "") {
    const std::string name = !server.empty() ? server : servers_.empty() ? "none" : servers_.back();
    args.insert(args.begin(), {kTmux, "-L", name, "-f", dir_.file("tmux.conf")});
    // The server's socket lives in the test directory, apart from any other server.
    return e2e::RunProgram(dir_, args, {{"TMUX_TMPDIR", dir_.path().string()}});
  }

  // A shell in the test directory with a pinned environment, on a server of
  // its own; `env` adds to the environment.
  void StartShell(const std::map<std::string, std::string>& env = {}) {
    servers_.push_back("quendal-" + std::to_string(servers_.size() + 1));
    std::vector<std::string> args = {"new-session", "-d", "-s", "t", "-x", "80", "-y", "25", "-c",
                                     dir_.path().string(), "--", "/usr/bin/env", "-i",
                                     "PATH=/usr/bin:/bin", "HOME=" + dir_.path().string(),
                                     "TERM=xterm-256color", "LANG=C.UTF-8", "TZ=UTC", "PS1=$ "};
    for (const auto& [k, v] : env) args.push_back(k + "=" + v);
    args.push_back("/bin/sh");
    const e2e::Result r = Tmux(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Something on the screen before the program runs, to see it come back.
    Type("echo VORHER\"\"-MARKE");
    ASSERT_TRUE(WaitForText("VORHER-MARKE"));
  }

  void Type(const std::string& text) {
    Tmux({"send-keys", "-t", "t", "-l", text});
    Tmux({"send-keys", "-t", "t", "Enter"});
  }

  void Key(const std::string& name) { Tmux({"send-keys", "-t", "t", name}); }
  void Keys(const std::string& text) { Tmux({"send-keys", "-t", "t", "-l", text}); }

  void Resize(int columns, int rows) {
    const e2e::Result r =
        Tmux({"resize-window", "-t", "t", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // The whole screen, as many rows as the window has.
  std::vector<std::string> ScreenRows(int rows) {
    std::vector<std::string> lines = SplitLines(Tmux({"capture-pane", "-p", "-t", "t"}).out);
    lines.resize(static_cast<std::size_t>(rows));
    return lines;
  }

  // The screen once two captures in a row agree: drawing has finished.
  std::vector<std::string> SettledScreen(int rows = 25) {
    std::vector<std::string> last = ScreenRows(rows);
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(30ms);
      std::vector<std::string> now = ScreenRows(rows);
      if (now == last) return now;
      last = std::move(now);
    }
    return last;
  }

  // Waits until the screen (of `rows` rows) is exactly `expected`.
  bool WaitForScreen(const std::vector<std::string>& expected, std::chrono::milliseconds timeout = 5000ms) {
    const auto end = Clock::now() + timeout;
    for (;;) {
      if (ScreenRows(static_cast<int>(expected.size())) == expected) return true;
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  // Links the shared million-line file into the test directory as TEST.INI.
  void LinkMillionLineFile() {
    std::filesystem::create_symlink(MillionLineFile(), dir_.path() / "TEST.INI");
  }

  // Starts the binary; the shell reports its exit code as "ENDE:<n>".
  void RunQuendal(const std::string& args) {
    Type(e2e::Binary() + " " + args + "; echo ENDE:$?");
  }

  std::vector<std::string> Screen() {
    std::vector<std::string> rows = SplitLines(Tmux({"capture-pane", "-p", "-t", "t"}).out);
    rows.resize(25);
    return rows;
  }

  // Row r (1-based) of the screen, columns c1..c2 (1-based) counted in characters.
  static std::string Cells(const std::string& row, int c1, int c2) {
    std::string out;
    int col = 0;
    for (std::size_t i = 0; i < row.size();) {
      std::size_t len = 1;
      const auto b = static_cast<unsigned char>(row[i]);
      if (b >= 0xF0) len = 4;
      else if (b >= 0xE0) len = 3;
      else if (b >= 0xC0) len = 2;
      ++col;
      if (col >= c1 && col <= c2) out += row.substr(i, len);
      i += len;
    }
    return out;
  }

  bool AlternateScreenOn() {
    return Tmux({"display-message", "-p", "-t", "t", "#{alternate_on}"}).out == "1\n";
  }

  // Polls the screen until `ready` holds; false after the timeout.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& ready,
               std::chrono::milliseconds timeout = 5000ms) {
    const auto end = Clock::now() + timeout;
    for (;;) {
      if (ready(Screen())) return true;
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = 5000ms) {
    return WaitFor(
        [&](const std::vector<std::string>& rows) {
          for (const std::string& r : rows)
            if (r.find(text) != std::string::npos) return true;
          return false;
        },
        timeout);
  }

  // The window of the file view shows `first` on row 4 and `last` on row 23.
  bool WaitForPage(const std::string& first, const std::string& last,
                   std::chrono::milliseconds timeout = 5000ms) {
    return WaitFor(
        [&](const std::vector<std::string>& rows) {
          return Cells(rows[3], 3, 2 + static_cast<int>(first.size())) == first &&
                 Cells(rows[22], 3, 2 + static_cast<int>(last.size())) == last;
        },
        timeout);
  }

  std::string ScreenText() {
    std::string out;
    for (const std::string& r : Screen()) out += r + "\n";
    return out;
  }

  // After the program: the earlier screen content is back, the view is gone.
  void ExpectTerminalRestored(const std::string& exitLine) {
    ASSERT_TRUE(WaitForText(exitLine)) << ScreenText();
    EXPECT_FALSE(AlternateScreenOn());
    const std::string text = ScreenText();
    EXPECT_NE(text.find("VORHER-MARKE"), std::string::npos) << text;
    EXPECT_EQ(text.find("\xE2\x96\x92"), std::string::npos) << text;   // no desktop pattern left
  }

  e2e::TempDir dir_;
  std::vector<std::string> servers_;
};

TEST_F(TerminalTest, ShortFileInTheViewerAndTheScreenGivenBack) {
  const std::string ini = "[Allgemein]\nName=Wert\nPfad=C:\\PROGRA~1";
  dir_.write("TEST.INI", ini);
  StartShell();
  RunQuendal("TEST.INI VI");
  ASSERT_TRUE(WaitForText("Datei : TEST.INI")) << ScreenText();
  EXPECT_TRUE(AlternateScreenOn());
  const std::vector<std::string> rows = Screen();
  EXPECT_EQ(Cells(rows[3], 2, 14), "│[Allgemein] ");
  EXPECT_EQ(Cells(rows[4], 2, 12), "│Name=Wert ");
  EXPECT_EQ(Cells(rows[5], 2, 19), "│Pfad=C:\\PROGRA~1 ");
  EXPECT_EQ(Cells(rows[6], 2, 15), "╘ ESC = Ende ═");
  EXPECT_EQ(Cells(rows[5], 78, 78), "│");
  EXPECT_EQ(Cells(rows[24], 1, 44), " Nur Ansicht: die Datei wird nicht verändert");

  Key("Escape");
  ExpectTerminalRestored("ENDE:0");
  const std::string text = ScreenText();
  EXPECT_NE(text.find("Kommando: VI"), std::string::npos) << text;
  EXPECT_NE(text.find("*** Programm Ende ***"), std::string::npos) << text;
  EXPECT_EQ(dir_.read("TEST.INI"), ini);
}

TEST_F(TerminalTest, EndShowsTheLastLinesOfAThousandLineFile) {
  dir_.write("TEST.INI", NumberedLines(1000, 4));
  StartShell();
  RunQuendal("TEST.INI VI");
  ASSERT_TRUE(WaitForPage("Zeile 0001", "Zeile 0020")) << ScreenText();
  Key("End");
  ASSERT_TRUE(WaitForPage("Zeile 0981", "Zeile 1000")) << ScreenText();
  const std::vector<std::string> rows = Screen();
  EXPECT_EQ(Cells(rows[3], 78, 78), "↑");
  EXPECT_EQ(Cells(rows[21], 78, 78), "■");
  EXPECT_EQ(Cells(rows[22], 78, 78), "≡");
  Key("Escape");
  ExpectTerminalRestored("ENDE:0");
}

TEST_F(TerminalTest, SectionListToSectionAndBack) {
  dir_.write("TEST.INI", "[Eins]\na=1\n\n[Zwei]\nb=1\nb=2\n\n[Drei]\nc=1");
  StartShell();
  RunQuendal("TEST.INI V2");
  ASSERT_TRUE(WaitForText("Abschnitte aus Datei: TEST.INI")) << ScreenText();
  EXPECT_EQ(Cells(Screen()[4], 3, 8), "[ZWEI]");
  Key("Down");
  Key("Enter");
  ASSERT_TRUE(WaitForText("Abschnitt: [ZWEI]")) << ScreenText();
  std::vector<std::string> rows = Screen();
  EXPECT_EQ(Cells(rows[4], 8, 16), "│[Zwei]  ");
  EXPECT_EQ(Cells(rows[5], 8, 13), "│b=1  ");
  EXPECT_EQ(Cells(rows[6], 8, 13), "│b=2  ");
  EXPECT_EQ(Cells(rows[7], 8, 9), "│ ");
  EXPECT_EQ(Cells(rows[8], 8, 22), "╘ ESC = Zurück ");

  Key("Escape");
  ASSERT_TRUE(WaitFor([](const std::vector<std::string>& r) {
    return r[3].find("Abschnitt: [ZWEI]") == std::string::npos && Cells(r[5], 3, 8) == "[DREI]";
  })) << ScreenText();
  EXPECT_EQ(Cells(Screen()[6], 2, 31), "╘ ESC = Ende, Auswahl mit ◄─┘ ");
  Key("Escape");
  ExpectTerminalRestored("ENDE:0");
  EXPECT_NE(ScreenText().find("Kommando: V2"), std::string::npos);
}

TEST_F(TerminalTest, HelpScreenPrintsIntoTheFileAndLeavesWithExitCode51) {
  StartShell({{"QUENDAL_LPT1", "DRUCK.TXT"}});
  RunQuendal("?");
  ASSERT_TRUE(WaitForText("Onlinehilfe")) << ScreenText();
  EXPECT_TRUE(AlternateScreenOn());
  EXPECT_NE(Screen()[4].find("Syntax: QUENDAL [@]INI-Datei"), std::string::npos);
  // A change of size draws the banner and the box again for each size.
  const std::vector<std::string> full = SettledScreen();
  Resize(70, 15);
  EXPECT_TRUE(WaitFor([](const std::vector<std::string>& r) {
    return r[0].rfind(" Quendal 1.44", 0) == 0 && Cells(r[14], 1, 5) == "╘ ▲▼ " && Cells(r[2], 1, 3) == "╒═╡";
  })) << ScreenText();
  Resize(80, 25);
  EXPECT_TRUE(WaitForScreen(full)) << ScreenText();

  const auto printouts = [this] {
    const std::string printed = dir_.exists("DRUCK.TXT") ? dir_.read("DRUCK.TXT") : "";
    int n = 0;
    for (std::size_t at = printed.find("\f\n"); at != std::string::npos; at = printed.find("\f\n", at + 1)) ++n;
    return n;
  };
  const auto waitForPrintouts = [&](int n) {
    const auto end = Clock::now() + 5s;
    while (printouts() < n && Clock::now() < end) std::this_thread::sleep_for(20ms);
    return printouts() == n;
  };
  Key("d");
  ASSERT_TRUE(waitForPrintouts(1));
  Key("D");
  ASSERT_TRUE(waitForPrintouts(2));

  const std::string printed = dir_.read("DRUCK.TXT");
  EXPECT_EQ(printed.find('~'), std::string::npos);
  EXPECT_EQ(printed.substr(printed.size() - 2), "\f\n");
  const std::vector<std::string> lines = SplitLines(printed);
  ASSERT_EQ(lines.size(), 160u);
  EXPECT_EQ(lines[2], "Syntax: QUENDAL [@]INI-Datei [Kommando] [Paramter1]..[Paramter9] [Optionen]");
  EXPECT_EQ(lines[79], "\f");
  EXPECT_EQ(lines[38], "                Suchen: / oder F7, weitersuchen: n oder F3");

  Key("Escape");
  ExpectTerminalRestored("ENDE:51");
  const std::string text = ScreenText();
  EXPECT_NE(text.find("Der Autor lehnt jegliche - explizite und implizierte - Haftung für"), std::string::npos)
      << text;
  EXPECT_NE(text.find("oder kontaktieren Sie:"), std::string::npos) << text;
}

TEST_F(TerminalTest, BannerAndErrorLinesInTheirColours) {
  StartShell();
  RunQuendal("X.INI QQ");
  ASSERT_TRUE(WaitForText("ENDE:99")) << ScreenText();
  // With -e the pane comes back with its colours as SGR sequences.
  const std::string pane = Tmux({"capture-pane", "-p", "-e", "-t", "t"}).out;
  EXPECT_NE(pane.find("\x1b[97m\x1b[44m Quendal 1.44"), std::string::npos) << pane;   // white on blue
  EXPECT_NE(pane.find("\x1b[93m\x1b[41mFehler: Orginal Aufrufparameter"), std::string::npos) << pane;  // yellow on red
  EXPECT_NE(pane.find("\x1b[39m\x1b[49mLaufzeit: "), std::string::npos) << pane;   // back to normal

  // NO_COLOR: the same run without any colour.
  StartShell({{"NO_COLOR", "1"}});
  RunQuendal("X.INI QQ");
  ASSERT_TRUE(WaitForText("ENDE:99")) << ScreenText();
  const std::string plain = Tmux({"capture-pane", "-p", "-e", "-t", "t"}).out;
  EXPECT_NE(plain.find("Fehler: Orginal Aufrufparameter"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("\x1b[41m"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("\x1b[44m"), std::string::npos) << plain;
}

TEST_F(TerminalTest, PrinterFailureIsReportedOnTheUserScreen) {
  std::filesystem::create_directories(dir_.path() / "KEIN_DRUCKER");
  StartShell({{"QUENDAL_LPT1", "KEIN_DRUCKER"}});
  RunQuendal("?");
  ASSERT_TRUE(WaitForText("Onlinehilfe")) << ScreenText();
  Key("d");
  ExpectTerminalRestored("ENDE:101");
  EXPECT_NE(ScreenText().find("Laufzeitfehler 101"), std::string::npos) << ScreenText();
}

TEST_F(TerminalTest, UmlautsOfUtf8AndCodePage437FilesAreShown) {
  struct Case {
    const char* encoding;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"UTF-8", "[Gr\xC3\xB6\xC3\x9F" "e]\n\xC3\x84nderung=\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
      {"code page 437", "[Gr\x94\xE1" "e]\n\x8E" "nderung=\x84\x94\x81\xE1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    dir_.write("TEST.INI", c.bytes);
    StartShell();
    RunQuendal("TEST.INI VI");
    ASSERT_TRUE(WaitForText("Datei : TEST.INI")) << ScreenText();
    const std::vector<std::string> rows = Screen();
    EXPECT_EQ(Cells(rows[3], 2, 12), "│[Größe]   ");
    EXPECT_EQ(Cells(rows[4], 2, 20), "│Änderung=äöüß     ");
    EXPECT_EQ(Cells(rows[4], 78, 78), "│");   // one cell per character
    Key("Escape");
    ExpectTerminalRestored("ENDE:0");
  }
}

TEST_F(TerminalTest, MillionLineFileAnswersPagingKeysAtOnce) {
  LinkMillionLineFile();
  StartShell();
  RunQuendal("TEST.INI VI");
  // Loading builds the line index once; that may take a while.
  ASSERT_TRUE(WaitForPage("Zeile 0000001", "Zeile 0000020", 60s)) << ScreenText();
  Key("NPage");
  EXPECT_TRUE(WaitForPage("Zeile 0000020", "Zeile 0000039", 10s)) << ScreenText();
  Key("End");
  EXPECT_TRUE(WaitForPage("Zeile 0999981", "Zeile 1000000", 10s)) << ScreenText();
  Key("PPage");
  EXPECT_TRUE(WaitForPage("Zeile 0999962", "Zeile 0999981", 10s)) << ScreenText();
  Key("Escape");
  ExpectTerminalRestored("ENDE:0");
}

// Row texts cut to the first `columns` screen columns.
std::vector<std::string> CutRows(const std::vector<std::string>& rows, int columns) {
  std::vector<std::string> out;
  for (const std::string& r : rows) {
    std::string cut;
    for (const ScreenChar& c : Columns(r))
      if (c.column + std::max(c.width, 1) - 1 <= columns) cut += c.text;
    // A capture ends a row at its last character that is not blank.
    cut.erase(cut.find_last_not_of(' ') + 1);
    out.push_back(cut);
  }
  return out;
}

TEST_F(TerminalTest, ViewerFollowsTheTerminalSmallerAndBack) {
  dir_.write("TEST.INI", NumberedLines(1000, 4));
  StartShell();
  RunQuendal("TEST.INI VI");
  ASSERT_TRUE(WaitForPage("Zeile 0001", "Zeile 0020")) << ScreenText();
  Key("NPage");
  ASSERT_TRUE(WaitForPage("Zeile 0020", "Zeile 0039")) << ScreenText();
  const std::vector<std::string> full = SettledScreen();

  // 60 x 15: ten lines from the same top line, the frame, help line and status
  // line on their rows, everything cut at the new edge.
  Resize(60, 15);
  std::vector<std::string> small(full.begin(), full.begin() + 13);
  small.push_back(full[23]);
  small.push_back(full[24]);
  EXPECT_TRUE(WaitForScreen(CutRows(small, 60))) << ScreenText();
  // Back to 80 x 25: the view as it was before.
  Resize(80, 25);
  EXPECT_TRUE(WaitForScreen(full)) << ScreenText();
  Key("Escape");
  ExpectTerminalRestored("ENDE:0");
}

TEST_F(TerminalTest, SectionViewsFollowTheTerminalSmallerAndBack) {
  std::string ini = "[Eins]\na=1\n\n[Zwei]\n";
  for (int i = 1; i <= 30; ++i) ini += "b" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  ini += "\n[Drei]\nc=1";
  dir_.write("TEST.INI", ini);
  StartShell();
  RunQuendal("TEST.INI V2");
  ASSERT_TRUE(WaitForText("Abschnitte aus Datei: TEST.INI")) << ScreenText();
  const std::vector<std::string> list = SettledScreen();
  Resize(60, 15);
  ASSERT_TRUE(WaitFor([](const std::vector<std::string>& r) { return r[14].rfind(" Nur Ansicht:", 0) == 0; }))
      << ScreenText();
  Resize(80, 25);
  EXPECT_TRUE(WaitForScreen(list)) << ScreenText();

  // The section view over the list: both are drawn again for each size.
  Key("Down");
  Key("Enter");
  ASSERT_TRUE(WaitForText("Abschnitt: [ZWEI]")) << ScreenText();
  const std::vector<std::string> section = SettledScreen();
  EXPECT_EQ(Cells(section[23], 8, 22), "╘ ESC = Zurück ");
  EXPECT_NE(section[24].find("Zeile 1 von 32"), std::string::npos) << section[24];
  Resize(60, 15);
  ASSERT_TRUE(WaitFor([](const std::vector<std::string>& r) {
    return Cells(r[13], 8, 22) == "╘ ESC = Zurück " && Cells(r[3], 8, 9) == "╒═" && Cells(r[4], 9, 14) == "[Zwei]" &&
           Cells(r[12], 8, 12) == "│b8=8" && r[14].rfind(" Nur Ansicht:", 0) == 0 && Cells(r[2], 2, 4) == "╒═╡";
  })) << ScreenText();
  Resize(80, 25);
  EXPECT_TRUE(WaitForScreen(section)) << ScreenText();
  // Leaving the section after a change of size shows the list as it was.
  Resize(60, 15);
  ASSERT_TRUE(WaitForText("╘ ESC = Zurück")) << ScreenText();
  Resize(80, 25);
  ASSERT_TRUE(WaitForScreen(section)) << ScreenText();
  Key("Escape");
  EXPECT_TRUE(WaitForScreen(list)) << ScreenText();
  Key("Escape");
  ExpectTerminalRestored("ENDE:0");
}

TEST_F(TerminalTest, WideAndCombiningCharactersLeaveFrameAndScrollBarInPlace) {
  std::string ini = "[Breit]\n";
  ini += "CJK=\xE6\xBC\xA2\xE5\xAD\x97\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\n";           // 漢字テスト
  ini += "Emoji=\xF0\x9F\x98\x80\xF0\x9F\x98\x83 ok\n";                                  // 😀😃
  ini += "Akzent=e\xCC\x81" "e\xCC\x88" "a\xCC\x83\n";                                   // e + combining marks
  ini += "Lang=";
  for (int i = 0; i < 40; ++i) ini += "\xE6\xBC\xA2";                                     // wider than the window
  ini += "\n";
  for (int i = 1; i <= 30; ++i) ini += "z" + std::to_string(i) + "=1\n";
  dir_.write("TEST.INI", ini);
  StartShell();
  RunQuendal("TEST.INI VI");
  ASSERT_TRUE(WaitForText("Datei : TEST.INI")) << ScreenText();
  const std::vector<std::string> rows = Screen();
  EXPECT_EQ(Cells(rows[4], 3, 11), "CJK=漢字テスト");
  EXPECT_EQ(Cells(rows[6], 3, 15), "Akzent=e\xCC\x81" "e\xCC\x88" "a\xCC\x83");
  for (int row = 4; row <= 23; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(AtColumn(rows[static_cast<std::size_t>(row - 1)], 2), "│");
    const std::string bar = AtColumn(rows[static_cast<std::size_t>(row - 1)], 78);
    EXPECT_TRUE(bar == "▒" || bar == "■" || bar == "↓" || bar == "≡") << rows[static_cast<std::size_t>(row - 1)];
    EXPECT_EQ(AtColumn(rows[static_cast<std::size_t>(row - 1)], 79), "▒");
  }
  // The line wider than the window is cut before its last double-width character would cross the frame.
  EXPECT_EQ(AtColumn(rows[7], 77), " ");
  Key("Escape");
  ExpectTerminalRestored("ENDE:0");
}

TEST_F(TerminalTest, EveryTerminalTypeShowsTheViewWithoutPaddingAndGetsItsScreenBack) {
  struct Case {
    const char* term;
    bool alternateScreen;
  };
  const std::vector<Case> cases = {
      {"xterm-256color", true}, {"screen", true}, {"tmux-256color", true}, {"linux", false}, {"vt100", false},
  };
  dir_.write("TEST.INI", NumberedLines(1000, 4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    StartShell({{"TERM", c.term}});
    RunQuendal("TEST.INI VI");
    ASSERT_TRUE(WaitForPage("Zeile 0001", "Zeile 0020")) << ScreenText();
    Key("End");
    ASSERT_TRUE(WaitForPage("Zeile 0981", "Zeile 1000")) << ScreenText();
    std::vector<std::string> rows = Screen();
    EXPECT_EQ(ScreenText().find("$<"), std::string::npos) << ScreenText();
    EXPECT_EQ(Cells(rows[2], 1, 4), "▒╒═╡");
    EXPECT_EQ(Cells(rows[22], 78, 80), "≡▒▒");
    EXPECT_EQ(Cells(rows[23], 2, 14), "╘ ESC = Ende ");
    Key("Escape");
    if (c.alternateScreen) {
      ExpectTerminalRestored("ENDE:0");
    } else {
      // Without an alternate screen the view is cleared away.
      ASSERT_TRUE(WaitForText("ENDE:0")) << ScreenText();
      EXPECT_EQ(ScreenText().find("\xE2\x96\x92"), std::string::npos) << ScreenText();
    }
    EXPECT_EQ(ScreenText().find("$<"), std::string::npos) << ScreenText();
  }
}

TEST_F(TerminalTest, SearchFindsNextMissesAndCancelsInSmallAndHugeFiles) {
  struct Case {
    const char* name;
    int width;   // digits of the line numbers
    int lines;
  };
  const std::vector<Case> cases = {{"1,000 lines", 4, 1000}, {"1,000,000 lines", 7, 1000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.path() / "TEST.INI");
    if (c.lines == 1000000) {
      LinkMillionLineFile();
    } else {
      dir_.write("TEST.INI", NumberedLines(c.lines, c.width));
    }
    const int hit = c.lines / 2;
    const auto at = [&](int line) { return "Zeile " + std::to_string(line) + " von " + std::to_string(c.lines); };
    StartShell();
    RunQuendal("TEST.INI VI");
    ASSERT_TRUE(WaitForPage(Numbered(1, c.width), Numbered(20, c.width), 60s)) << ScreenText();
    EXPECT_NE(Screen()[24].find(at(1)), std::string::npos);
    // The first hit: "zeile 05" first holds in the middle line, in any case.
    Key("/");
    Keys("zeile 05");
    ASSERT_TRUE(WaitForText(" Suche: zeile 05")) << ScreenText();
    Key("Enter");
    ASSERT_TRUE(WaitForPage(Numbered(hit, c.width), Numbered(hit + 19, c.width), 10s)) << ScreenText();
    EXPECT_NE(Screen()[24].find(at(hit)), std::string::npos) << Screen()[24];
    // The next one with n.
    Key("n");
    ASSERT_TRUE(WaitForPage(Numbered(hit + 1, c.width), Numbered(hit + 20, c.width), 10s)) << ScreenText();
    // A miss leaves the view where it was.
    Key("/");
    Keys("fehlt");
    Key("Enter");
    ASSERT_TRUE(WaitForText("nicht gefunden", 10s)) << ScreenText();
    EXPECT_EQ(Cells(Screen()[3], 3, 2 + c.width + 6), Numbered(hit + 1, c.width));
    // Escape in the prompt gives up; the position is shown again.
    Key("/");
    Keys("abc");
    ASSERT_TRUE(WaitForText(" Suche: abc")) << ScreenText();
    Key("Escape");
    ASSERT_TRUE(WaitForText(at(hit + 1))) << ScreenText();
    EXPECT_TRUE(AlternateScreenOn());
    Key("Escape");
    ExpectTerminalRestored("ENDE:0");
  }
}

}  // namespace
