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
  EXPECT_EQ(lines[38], "   Suchen: / ? F7 n N F3, Bewegen: Leer b g G j k Links Rechts 0, Ende: q");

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


// ---- The keys of less, long lines, the hit, the prompt and odd terminals ----

class ViewerKeysTest : public TerminalTest {
 protected:
  std::string Pane() { return Tmux({"capture-pane", "-p", "-e", "-t", "t"}).out; }
  std::string CursorAt() { return Tmux({"display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y}"}).out; }
  std::string BottomLine() { return Screen()[24]; }

  // Presses each key of a row: tmux key names separated by blanks.
  void Press(const std::string& keys) {
    std::istringstream in(keys);
    for (std::string k; in >> k;) Key(k);
  }

  // The section window of V2 shows `first` on row 5 and `last` on row 23.
  bool WaitForSectionPage(const std::string& first, const std::string& last) {
    return WaitFor([&](const std::vector<std::string>& rows) {
      return Cells(rows[4], 9, 8 + static_cast<int>(first.size())) == first &&
             Cells(rows[22], 9, 8 + static_cast<int>(last.size())) == last;
    });
  }
};

TEST_F(ViewerKeysTest, KeysOfLessMoveAndQuitInTheFileView) {
  dir_.write("TEST.INI", NumberedLines(1000, 4));
  StartShell();
  RunQuendal("TEST.INI VI");
  ASSERT_TRUE(WaitForPage("Zeile 0001", "Zeile 0020")) << ScreenText();
  const struct {
    const char* keys;
    int first, last;
  } steps[] = {
      {"Space", 20, 39}, {"b", 1, 20}, {"G", 981, 1000}, {"g", 1, 20},
      {"j", 2, 21},      {"j", 3, 22}, {"k", 2, 21},     {"k", 1, 20},
      {"Space Space", 39, 58}, {"PageUp", 20, 39},   // the designed keys keep their meaning
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.keys);
    Press(s.keys);
    EXPECT_TRUE(WaitForPage(Numbered(s.first, 4), Numbered(s.last, 4))) << ScreenText();
  }
  Key("q");
  ExpectTerminalRestored("ENDE:0");
}

TEST_F(ViewerKeysTest, KeysOfLessInBothSectionViews) {
  std::string ini;
  for (int s = 1; s <= 30; ++s) {
    const std::string n = (s < 10 ? "0" : "") + std::to_string(s);
    ini += "[S" + n + "]\n";
    for (int i = 1; i <= (s == 1 ? 59 : 1); ++i) ini += "a" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=1\n";
  }
  dir_.write("TEST.INI", ini);
  StartShell();
  RunQuendal("TEST.INI V2");
  ASSERT_TRUE(WaitForText("Abschnitte aus Datei: TEST.INI")) << ScreenText();
  // The list: the keys move the bar, Enter opens the section under it, q goes back.
  const struct {
    const char* keys;
    const char* section;
  } picks[] = {
      {"j", "[S02]"}, {"j j k", "[S02]"}, {"G", "[S30]"}, {"G g", "[S01]"}, {"Space", "[S19]"}, {"G b", "[S01]"},
  };
  for (const auto& p : picks) {
    SCOPED_TRACE(p.keys);
    Press(p.keys);
    Key("Enter");
    ASSERT_TRUE(WaitForText(std::string("Abschnitt: ") + p.section)) << ScreenText();
    Key("q");
    ASSERT_TRUE(WaitFor([](const std::vector<std::string>& r) { return r[3].find("Abschnitt: ") == std::string::npos; }))
        << ScreenText();
  }
  // The section: 60 items, 19 rows.
  Key("Enter");
  ASSERT_TRUE(WaitForSectionPage("[S01]", "a18=1")) << ScreenText();
  const struct {
    const char* keys;
    const char* first;
    const char* last;
  } steps[] = {
      {"Space", "a18=1", "a36=1"}, {"b", "[S01]", "a18=1"}, {"G", "a41=1", "a59=1"},
      {"g", "[S01]", "a18=1"},     {"j", "a01=1", "a19=1"}, {"k", "[S01]", "a18=1"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.keys);
    Press(s.keys);
    EXPECT_TRUE(WaitForSectionPage(s.first, s.last)) << ScreenText();
  }
  Key("q");
  ASSERT_TRUE(WaitFor([](const std::vector<std::string>& r) { return r[3].find("Abschnitt: ") == std::string::npos; }))
      << ScreenText();
  Key("q");
  ExpectTerminalRestored("ENDE:0");
}

TEST_F(ViewerKeysTest, LongLineIsReadSidewaysToItsEndAndBackWithAMarkAtTheCut) {
  std::string line = "Lang=";
  for (int k = 1; k <= 29; ++k) line += "[" + std::string(k < 10 ? "00" : "0") + std::to_string(k) + "]-----";
  line += "-ENDE";
  ASSERT_EQ(line.size(), 300u);
  std::string wide = "Breit=";
  for (int i = 0; i < 40; ++i) wide += "\xE6\xBC\xA2";   // 漢: 86 cells in all
  dir_.write("TEST.INI", line + "\n" + wide + "\nkurz=1");
  StartShell();
  RunQuendal("TEST.INI VI");
  ASSERT_TRUE(WaitForText("Datei : TEST.INI")) << ScreenText();
  // 74 cells of text: a cut line shows 73 and the mark in the frame's colours.
  const auto showsFrom = [&](int column) {
    return WaitFor([&](const std::vector<std::string>& r) {
      const bool cut = column + 74 < 300;
      const std::string text = cut ? line.substr(static_cast<std::size_t>(column), 73)
                                   : line.substr(static_cast<std::size_t>(column));
      const std::string where = column == 0 ? "Zeile 1 von 3" : "Zeile 1 von 3, Spalte " + std::to_string(column + 1);
      return Cells(r[3], 3, 2 + static_cast<int>(text.size())) == text && Cells(r[3], 76, 76) == (cut ? "»" : " ") &&
             Cells(r[5], 3, 8) == (column == 0 ? "kurz=1" : "      ") &&
             r[24].size() >= where.size() && r[24].substr(r[24].size() - where.size()) == where;
    });
  };
  ASSERT_TRUE(showsFrom(0)) << ScreenText();
  EXPECT_NE(Pane().find("\x1b[90m\xC2\xBB"), std::string::npos) << Pane();   // dark grey, as the frame
  EXPECT_EQ(AtColumn(Screen()[4], 76), "»");
  EXPECT_EQ(AtColumn(Screen()[4], 75), " ");   // the 37th wide character would cross the mark
  // Right by half a window (37 cells) up to the end, where Right stops.
  for (int column : {37, 74, 111, 148, 185, 222, 259, 259}) {
    SCOPED_TRACE(column);
    Key("Right");
    ASSERT_TRUE(showsFrom(column)) << ScreenText();
    if (column == 37) {
      // A double-width character across the left edge leaves a blank, never half of it.
      EXPECT_EQ(AtColumn(Screen()[4], 3), " ");
      EXPECT_EQ(AtColumn(Screen()[4], 4), "\xE6\xBC\xA2");
    }
  }
  for (int column : {222, 185, 148, 111, 74, 37, 0, 0}) {
    SCOPED_TRACE(column);
    Key("Left");
    ASSERT_TRUE(showsFrom(column)) << ScreenText();
  }
  for (const char* home : {"0", "S-Home"}) {
    SCOPED_TRACE(home);
    Key("Right");
    Key("Right");
    ASSERT_TRUE(showsFrom(74)) << ScreenText();
    Key(home);
    ASSERT_TRUE(showsFrom(0)) << ScreenText();
  }
  Key("Escape");
  ExpectTerminalRestored("ENDE:0");
}

TEST_F(ViewerKeysTest, HitIsTheTopRowInTheBarColoursAndBackwardSearchWraps) {
  std::string ini;
  for (int i = 1; i <= 60; ++i) {
    std::string l = Numbered(i, 2);
    if (i == 5 || i == 50) l += " ziel";
    if (i == 10) l += " preis=10 \xE2\x82\xAC";   // €
    if (i == 40) l += " name=\xE4\xB8\xAD";       // 中
    ini += (i > 1 ? "\n" : "") + l;
  }
  dir_.write("TEST.INI", ini);   // UTF-8, 60 lines
  StartShell();
  RunQuendal("TEST.INI VI");
  ASSERT_TRUE(WaitForPage("Zeile 01", "Zeile 20")) << ScreenText();
  const auto topRow = [&](int line) {
    return WaitFor([&](const std::vector<std::string>& r) {
      return Cells(r[3], 3, 10) == Numbered(line, 2) && r[24].find("Zeile " + std::to_string(line) + " von 60") != std::string::npos;
    });
  };
  // € and 中 typed into the prompt find their lines, which become the top row.
  const struct {
    const char* typed;
    int line;
  } finds[] = {{"\xE2\x82\xAC", 10}, {"\xE4\xB8\xAD", 40}};
  for (const auto& f : finds) {
    SCOPED_TRACE(f.typed);
    Key("/");
    Keys(f.typed);
    ASSERT_TRUE(WaitForText(std::string(" Suche: ") + f.typed)) << ScreenText();
    Key("Enter");
    ASSERT_TRUE(topRow(f.line)) << ScreenText();
    // The text found in the bar colours, light grey on black; the rest of the line as text, black on grey.
    const std::vector<std::string> pane = SplitLines(Pane());
    EXPECT_NE(pane[3].find(std::string("\x1b[37m\x1b[40m") + f.typed + "\x1b[30m\x1b[47m"), std::string::npos) << pane[3];
  }
  // Backward from the line above the top row: ziel on line 5; N goes on back
  // over the start to line 50, which the end of the file keeps from the top row.
  Key("?");
  Keys("ziel");
  ASSERT_TRUE(WaitForText(" Suche r\xC3\xBC" "ckw\xC3\xA4rts: ziel")) << ScreenText();
  Key("Enter");
  ASSERT_TRUE(topRow(5)) << ScreenText();
  Key("N");
  ASSERT_TRUE(topRow(41)) << ScreenText();
  const std::vector<std::string> pane = SplitLines(Pane());
  EXPECT_NE(pane[12].find("\x1b[37m\x1b[40mziel"), std::string::npos) << pane[12];   // line 50, marked
  const struct {
    const char* key;
    int top;
  } repeats[] = {{"S-F3", 5}, {"n", 41}, {"S-F3", 5}, {"F3", 41}};
  for (const auto& r : repeats) {
    SCOPED_TRACE(r.key);
    Key(r.key);
    ASSERT_TRUE(topRow(r.top)) << ScreenText();
  }
  Key("S-F7");
  ASSERT_TRUE(WaitForText(" Suche r\xC3\xBC" "ckw\xC3\xA4rts:")) << ScreenText();
  Key("Escape");
  Key("Escape");
  ExpectTerminalRestored("ENDE:0");
}

TEST_F(ViewerKeysTest, PromptTakesEveryCharacterEditsByCharactersAndKeepsTheCursorAfterTheText) {
  dir_.write("TEST.INI", NumberedLines(30, 2));
  StartShell();
  RunQuendal("TEST.INI VI");
  ASSERT_TRUE(WaitForPage("Zeile 01", "Zeile 20")) << ScreenText();
  Key("/");
  ASSERT_TRUE(WaitForText(" Suche:")) << ScreenText();
  EXPECT_EQ(CursorAt(), "8 24\n");
  const struct {
    const char* keys;   // tmux key names, or text after "text:"
    const char* shown;
    const char* cursor;
  } steps[] = {
      {"text:\xC3\x9F\xC3\xBC\xC3\xA4", " Suche: \xC3\x9F\xC3\xBC\xC3\xA4", "11 24\n"},   // ßüä: three characters
      {"BSpace", " Suche: \xC3\x9F\xC3\xBC", "10 24\n"},                                 // one goes
      {"text:\xE4\xB8\xAD\xE2\x82\xAC", " Suche: \xC3\x9F\xC3\xBC\xE4\xB8\xAD\xE2\x82\xAC", "13 24\n"},   // 中 takes two cells
      {"BSpace BSpace", " Suche: \xC3\x9F\xC3\xBC", "10 24\n"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.shown);
    const std::string keys = s.keys;
    if (keys.rfind("text:", 0) == 0) {
      Keys(keys.substr(5));
    } else {
      Press(keys);
    }
    ASSERT_TRUE(WaitFor([&](const std::vector<std::string>& r) { return r[24] == s.shown; })) << BottomLine();
    EXPECT_EQ(CursorAt(), s.cursor);
  }
  Key("Escape");
  // A text of 60 characters that is not found: the text is cut, never the report.
  Key("/");
  Keys(std::string(60, 'x'));
  ASSERT_TRUE(WaitForText(" Suche: " + std::string(60, 'x'))) << ScreenText();
  EXPECT_EQ(CursorAt(), "68 24\n");
  Key("Enter");
  ASSERT_TRUE(WaitForText("nicht gefunden")) << ScreenText();
  EXPECT_EQ(BottomLine(), " Suche: " + std::string(55, 'x') + "\xC2\xBB  nicht gefunden");
  Key("Escape");
  ExpectTerminalRestored("ENDE:0");
}

TEST_F(ViewerKeysTest, TerminalWithoutCursorAddressingGetsThePlainLines) {
  const std::vector<std::string> lines = {"[Eins]", "a=1", "b=\xC3\xA4", "[Zwei]", "c=1"};
  std::string ini;
  for (const std::string& l : lines) ini += l + "\n";
  dir_.write("TEST.INI", ini);
  StartShell({{"TERM", "dumb"}});
  Type("clear");
  RunQuendal("TEST.INI VI");
  ASSERT_TRUE(WaitForText("ENDE:0")) << ScreenText();
  EXPECT_FALSE(AlternateScreenOn());
  const std::vector<std::string> rows = Screen();
  const auto command = std::find(rows.begin(), rows.end(), "Kommando: VI");
  ASSERT_NE(command, rows.end()) << ScreenText();
  EXPECT_EQ(std::vector<std::string>(command + 1, command + 1 + static_cast<long>(lines.size())), lines) << ScreenText();
  EXPECT_EQ(ScreenText().find("\xE2\x96\x92"), std::string::npos) << ScreenText();   // no desktop
  EXPECT_EQ(Pane().find('\x1b'), std::string::npos) << Pane();                      // no colours either
}

TEST_F(ViewerKeysTest, SmallTerminalAtTheStartShowsTheViewAsAResizeToItsSize) {
  dir_.write("TEST.INI", NumberedLines(1000, 4));
  for (const auto& [columns, rows] : std::vector<std::pair<int, int>>{{80, 5}, {30, 10}}) {
    SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
    StartShell();
    RunQuendal("TEST.INI VI");
    ASSERT_TRUE(WaitForPage("Zeile 0001", "Zeile 0020")) << ScreenText();
    Resize(columns, rows);
    ASSERT_TRUE(WaitFor([&](const std::vector<std::string>&) { return !ScreenRows(rows)[rows - 1].empty(); }));
    const std::vector<std::string> resized = SettledScreen(rows);
    Key("Escape");
    ASSERT_TRUE(WaitForText("ENDE:0")) << ScreenText();

    StartShell();
    Resize(columns, rows);
    Type("clear");
    RunQuendal("TEST.INI VI");
    ASSERT_TRUE(WaitFor([this](const std::vector<std::string>&) { return AlternateScreenOn(); })) << ScreenText();
    EXPECT_TRUE(WaitForScreen(resized)) << ScreenText();
    Key("Escape");
    ASSERT_TRUE(WaitFor([this](const std::vector<std::string>&) { return !AlternateScreenOn(); }));
  }
}

TEST_F(ViewerKeysTest, SectionNamesOfWideCharactersAreCutInWholeCharacters) {
  std::string euros, umlauts;
  for (int i = 0; i < 30; ++i) euros += "\xE2\x82\xAC";
  for (int i = 0; i < 40; ++i) umlauts += "\xC3\xA4";
  dir_.write("TEST.INI", "[" + euros + "]\na=1\n[" + umlauts + "]\nb=1\n");
  StartShell();
  RunQuendal("TEST.INI V2");
  ASSERT_TRUE(WaitForText("Abschnitte aus Datei: TEST.INI")) << ScreenText();
  // The names hold 60 bytes: "[" and 19 euro signs, "[" and 29 umlauts; a
  // character the cut split is left out, not shown as its bytes.
  std::string euros19, capitals29;
  for (int i = 0; i < 19; ++i) euros19 += "\xE2\x82\xAC";
  for (int i = 0; i < 29; ++i) capitals29 += "\xC3\x84";
  const std::vector<std::string> rows = Screen();
  EXPECT_EQ(Cells(rows[3], 3, 23), "[" + euros19 + " ") << rows[3];
  EXPECT_EQ(Cells(rows[4], 3, 33), "[" + capitals29 + " ") << rows[4];
  EXPECT_EQ(ScreenText().find("\xCE\x93\xC3\xA9"), std::string::npos) << ScreenText();   // "Γé"
  Key("Enter");
  EXPECT_TRUE(WaitForText("Abschnitt: [" + euros19 + " ")) << ScreenText();
  Key("q");
  Key("q");
  ExpectTerminalRestored("ENDE:0");
}

TEST_F(ViewerKeysTest, JoinedEmojiTakesTheTwoCellsATerminalDrawsItIn) {
  // Man, woman and girl joined by zero-width joiners: one double-width glyph.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  dir_.write("TEST.INI", "[Z]\nFam=" + family + "|x\nb=1");
  StartShell();
  RunQuendal("TEST.INI VI");
  ASSERT_TRUE(WaitForText("Datei : TEST.INI")) << ScreenText();
  // 4 + 2 + 2 cells of text, then blanks up to the frame in column 78.
  EXPECT_EQ(Screen()[4], "\xE2\x96\x92\xE2\x94\x82" "Fam=" + family + "|x" + std::string(67, ' ') +
                             "\xE2\x94\x82\xE2\x96\x92\xE2\x96\x92");
  Key("Escape");
  ExpectTerminalRestored("ENDE:0");
}

}  // namespace
