// Plain output is written in large blocks, yet every line still stands where
// it stood among the lines of standard error and of child programs, and
// nothing said before a wait or a fatal signal stays unwritten.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::TempDir;

// Runs `script` through bash with $0 the program; stdout and stderr of the
// script are separate pipes as ever, so a script that wants one stream says 2>&1.
e2e::Result Bash(const TempDir& dir, const std::string& script) {
  return e2e::RunProgram(dir, {"/bin/bash", "-c", script, e2e::Binary()}, {{"COMSPEC", "/bin/sh"}});
}

// The lines without the banner and summary, the rules between control-file
// lines and the blanks at their ends.
std::vector<std::string> TextLines(const std::string& out) {
  std::vector<std::string> lines;
  for (std::string line : e2e::Lines(out)) {
    if (line.rfind("\xE2\x94\x80", 0) == 0 || line.rfind("\xE2\x95\x90", 0) == 0) continue;
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

TEST(PlainOutput, LinesKeepTheirOrderAmongStandardErrorAndChildPrograms) {
  struct Case {
    const char* what;
    std::string call;   // the program's words; both streams go into one pipe
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a run-time error behind the screen's lines", "T.INI ZA [A] z=1 /L/dev/full",
       {"Schreibe Ausgaben in Datei: /dev/full", "Laufzeitfehler 101 bei write: /dev/full"}},
      {"a child's two streams, export data and the screen on standard error", "/Bctrl.txt",
       {"Bearbeite Batchfile CTRL.TXT", "eins",
        "DOS-Shell (/bin/sh) Aufruf mit Parameter: echo kind-aus; exec 1>/dev/stderr; echo kind-err", "kind-aus",
        "kind-err", "Bearbeite Datei: T.INI mit 3 Zeilen und 1 Abschnitten", "k=1",
        "1 Zeilen (k=?) unter Abschnitt [A] in Datei - exportiert.", "zwei",
        "Bearbeite Datei: T.INI mit 3 Zeilen und 1 Abschnitten", "Fehler: Abschnitt: [C] ist nicht vorhanden.",
        "drei"}},
      {"a child between plain lines on standard output", "/Bplain.txt",
       {"Bearbeite Batchfile PLAIN.TXT", "eins", "DOS-Shell (/bin/sh) Aufruf mit Parameter: echo kind-aus",
        "kind-aus", "Bearbeite Datei: T.INI mit 3 Zeilen und 1 Abschnitten",
        "Fehler: Abschnitt: [C] ist nicht vorhanden.", "zwei"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("T.INI", "[A]\nk=1\n");
    dir.write("ctrl.txt",
              "/ECHO=eins\n/SHELL=\"echo kind-aus; exec 1>/dev/stderr; echo kind-err\"\nT.INI ZX [A] k=? @-\n"
              "/ECHO=zwei\nT.INI ZA [C] z=1\n/ECHO=drei\n");
    dir.write("plain.txt", "/ECHO=eins\n/SHELL=\"echo kind-aus\"\nT.INI ZA [C] z=1\n/ECHO=zwei\n");
    const e2e::Result r = Bash(dir, "\"$0\" " + c.call + " 2>&1");
    EXPECT_EQ(TextLines(r.out), c.lines) << r.out;
  }
}

// What the run said before it waits is there while it waits: a run killed
// during a delay (no handler runs for SIGKILL) has shown its lines.
TEST(PlainOutput, WrittenBeforeADelay) {
  TempDir dir;
  dir.write("ctrl.txt", "/ECHO=vorher\n/DELAY=5\n/ECHO=nachher\n");
  const e2e::Result r = Bash(dir, "\"$0\" /Bctrl.txt & sleep 1; kill -KILL $!; wait $!");
  EXPECT_EQ(r.exitCode, 128 + 9);
  EXPECT_NE(r.out.find("vorher"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("nachher"), std::string::npos) << r.out;
}

// A fatal signal writes what is still buffered: here the run waits for its
// block on standard input, which is no flush point.
TEST(PlainOutput, WrittenOnAFatalSignal) {
  TempDir dir;
  dir.write("T.INI", "[A]\nk=1\n");
  const e2e::Result r =
      Bash(dir, "set -m; sleep 5 | \"$0\" T.INI AB [A] @- 2>&1 & sleep 0.5; kill -TERM %1; wait");
  EXPECT_NE(r.out.find("Bearbeite Datei: T.INI mit 3 Zeilen und 1 Abschnitten"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Programm Ende"), std::string::npos) << r.out;
  EXPECT_EQ(dir.read("T.INI"), "[A]\nk=1\n");
}

// Many message lines go out in few writes: 2,000 hits of SE print 6,000 lines.
TEST(PlainOutput, ManyLinesTakeFewWrites) {
  TempDir dir;
  std::string ini = "[A]\n";
  for (int i = 0; i < 2000; ++i) ini += "k" + std::to_string(i) + "=ab\n";
  dir.write("T.INI", ini);
  if (const std::string why = e2e::StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  // The sanitizers' leak check cannot work under a tracer.
  const e2e::Result r = Bash(dir,
                             "ASAN_OPTIONS=detect_leaks=0 /usr/bin/strace -f -c -e trace=write -o trace.txt \"$0\" "
                             "T.INI SE [A] ab cd >out.txt");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The row "% time, seconds, usecs/call, calls[, errors], write".
  const std::string trace = dir.read("trace.txt");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(trace, m, std::regex("\\n\\s*[\\d.]+\\s+[\\d.]+\\s+\\d+\\s+(\\d+)(\\s+\\d+)?\\s+write\\n")))
      << trace;
  const int writes = std::stoi(m[1]);
  EXPECT_LT(writes, 100) << trace;
  EXPECT_EQ(TextLines(dir.read("out.txt")).size(), 1u + 3 * 2000) << dir.read("out.txt").substr(0, 500);
  EXPECT_NE(dir.read("T.INI").find("k1999=cd\n"), std::string::npos);
}

}  // namespace
