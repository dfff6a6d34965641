// The run's contract with the streams its caller hands it: closed standard
// descriptors, logs and error files that are pipes, devices or FIFOs, data on
// standard output, and the two GNU calls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using namespace std::string_literals;
using e2e::TempDir;

const std::string kIni = "[A]\nx=1\nk=v\n\n[B]\ny=2\n";

// Runs quendal in dir through bash, with `redirect` applied to its streams
// (">&-", "<&-" ...); a timeout ends a run that would hang.
e2e::Result RunRedirected(const TempDir& dir, const std::vector<std::string>& args, const std::string& redirect,
                          const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> argv = {"/bin/bash", "-c", "exec timeout 10 \"$0\" \"$@\" " + redirect, e2e::Binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return e2e::RunProgram(dir, argv, env);
}

// A changing run leaves the same bytes and exit status whichever standard
// streams are closed: no file it opens takes descriptor 0, 1 or 2.
TEST(Streams, ClosedStandardDescriptorsLeaveTheFilesAsOpenOnesDo) {
  const std::vector<std::vector<std::string>> calls = {
      {"AA", "[C]"},
      {"AU", "[A]", "[N]"},
      {"AK", "[A]", "[N]"},
      {"AL", "[B]"},
      {"AB", "[A]", "@blk.txt"},
      {"AGR", "[A]"},
      {"AKL", "[B]"},
      {"ZA", "[A]", "z=1"},
      {"ZL", "[A]", "x=?"},
      {"ZSL", "[A]", "k=?", "v"},
      {"ZSE", "[A]", "k=?", "v", "w"},
      {"ZE", "[A]", "x=?", "x=2"},
      {"ZE", "[N]", "x=?", "x=2", "/F"},
      {"ZW", "[A]", "k=", "+"},
      {"ZWN", "[A]", "?=?", "+", "q"},
      {"ZWX", "[A]", "?=?", "+", "v"},
      {"ZGG", "[A]", "k=?"},
      {"ZKK", "[A]", "k=?"},
      {"ZGI", "[A]", "k=?"},
      {"BA", "@blk.txt"},
      {"SE", "[A]", "v", "w"},
      {"SX", "[A]", "V", "w"},
      {"XX"},
      {"AX", "[A]", "@out.txt"},
      {"ZX", "[A]", "?=?", "@out.txt"},
      {"ZA", "[C]", "z=1"},   // an error: the status must survive as well
      {"ZA", "[A]", "z=1", "/S", "/L"},
  };
  const std::vector<std::string> redirects = {">&-", "<&-", "2>&-", "<&- >&- 2>&-"};
  for (const auto& call : calls) {
    std::vector<std::string> args = {"T.INI"};
    args.insert(args.end(), call.begin(), call.end());
    std::string name;
    for (const auto& a : args) name += a + " ";
    auto prepare = [](const TempDir& dir) {
      dir.write("T.INI", kIni);
      dir.write("blk.txt", "n=1\n");
    };
    TempDir reference;
    prepare(reference);
    const e2e::Result open = RunRedirected(reference, args, "");
    for (const std::string& redirect : redirects) {
      SCOPED_TRACE(name + redirect);
      TempDir dir;
      prepare(dir);
      const e2e::Result r = RunRedirected(dir, args, redirect);
      EXPECT_EQ(r.exitCode, open.exitCode) << r.err;
      EXPECT_EQ(dir.list(), reference.list());
      for (const char* file : {"T.INI", "out.txt", "T.BAK"}) {
        if (!reference.exists(file)) continue;
        EXPECT_EQ(dir.read(file), reference.read(file)) << file;
      }
      // The log's records are dated; their texts must be the same.
      if (reference.exists("QUENDAL.LOG")) {
        EXPECT_EQ(dir.read("QUENDAL.LOG").size(), reference.read("QUENDAL.LOG").size());
        EXPECT_EQ(dir.read("QUENDAL.LOG").find("Bearbeite"), std::string::npos);
      }
    }
  }
}

// Until the reader started in the background waits in its open of the FIFO
// (at most two seconds): only then does the FIFO have a reader.
const std::string kAwaitReader =
    " for i in $(seq 200); do grep -q partner /proc/$!/wchan 2>/dev/null && break; sleep 0.01; done";
// Until that reader has read to the end (at most a second); a reader left
// waiting is ended, so that a failing case cannot hang the test.
const std::string kReaderEnds =
    "r=$(cat reader.pid); for i in $(seq 100); do kill -0 $r 2>/dev/null || break; sleep 0.01; done;"
    " kill $r 2>/dev/null; ";

// Logs and error files that are no regular file are written, never read:
// every run ends at once, with the records where they were sent or with the
// documented error.
TEST(Streams, LogsOnPipesDevicesAndFifosNeverHang) {
  struct Case {
    const char* what;
    std::string prepare;   // bash commands run in the directory first
    std::vector<std::string> args;
    std::string redirect;  // where the run's streams go; its exit status is the pipe's first
    std::string after;     // bash commands run after it, their output checked
    int exitCode;
    bool edited;           // the INI file took the change
    std::string shows;     // in the run's standard error and output, or in what `after` prints
  };
  const std::vector<std::string> zaLog = {"T.INI", "ZA", "[A]", "z=1"};
  auto with = [&](std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::vector<Case> cases = {
      {"/L onto a pipe", "", with(zaLog, {"/L/dev/stderr"}), "2>&1 | cat >piped.txt",
       "cat piped.txt", 0, true, "T.INI ZA [A] z=1 /L/dev/stderr"},
      {"/L onto /dev/full", "", with(zaLog, {"/L/dev/full"}), "", "", 101, false,
       "Laufzeitfehler 101 bei write: /dev/full"},
      {"/L onto /dev/null", "", with(zaLog, {"/L/dev/null"}), "", "", 0, true, "angehangen."},
      {"/L onto a FIFO without a reader", "mkfifo f", with(zaLog, {"/Lf"}), "", "", 101, false,
       "Laufzeitfehler 101 bei open: f"},
      {"/L onto a FIFO with a reader", "mkfifo f; cat f >read.txt & echo $! >reader.pid;" + kAwaitReader, with(zaLog, {"/Lf"}), "",
       kReaderEnds + "cat read.txt", 0, true, "Zeile: z=1 unter Abschnitt [A] angehangen."},
      {"QUENDAL.ERR onto a pipe under /Q", "ln -s /dev/stderr QUENDAL.ERR", {"T.INI", "ZA", "[C]", "z=1", "/Q"},
       "2>&1 | cat >piped.txt", "cat piped.txt", 41, false,
       "Fehler: Abschnitt: [C] ist nicht vorhanden."},
      {"QUENDAL.ERR onto /dev/full under /Q", "ln -s /dev/full QUENDAL.ERR", {"T.INI", "ZA", "[C]", "z=1", "/Q"}, "",
       "", 101, false, "Laufzeitfehler 101 bei write: QUENDAL.ERR"},
      {"QUENDAL.ERR onto /dev/null under /Q", "ln -s /dev/null QUENDAL.ERR",
       {"T.INI", "ZA", "[C]", "z=1", "/Q"}, "", "", 41, false, "QUENDAL.ERR"},
      {"QUENDAL.ERR a FIFO without a reader under /Q", "mkfifo QUENDAL.ERR", {"T.INI", "ZA", "[C]", "z=1", "/Q"}, "",
       "", 101, false, "Laufzeitfehler 101 bei open: QUENDAL.ERR"},
      {"QUENDAL.ERR a FIFO with a reader under /Q", "mkfifo QUENDAL.ERR; cat QUENDAL.ERR >read.txt & echo $! >reader.pid;" + kAwaitReader,
       {"T.INI", "ZA", "[C]", "z=1", "/Q"}, "", kReaderEnds + "cat read.txt", 41,
       false, "Fehler: Abschnitt: [C] ist nicht vorhanden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("T.INI", kIni);
    std::string script = c.prepare + "\ntimeout 5 \"$0\" \"$@\" " + c.redirect;
    script += "\nstatus=${PIPESTATUS[0]}\n" + c.after + "\nexit $status";
    std::vector<std::string> argv = {"/bin/bash", "-c", script, e2e::Binary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto start = std::chrono::steady_clock::now();
    const e2e::Result r = e2e::RunProgram(dir, argv);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.shows), std::string::npos) << r.out << r.err;
    EXPECT_EQ(dir.read("T.INI").find("z=1") != std::string::npos, c.edited) << dir.read("T.INI");
  }
}

// Data on standard output is a Linux text stream: each line ends with LF,
// whatever the file's line end, so a value read into a script holds no CR.
TEST(Streams, ExportedLinesOnStandardOutputEndWithLf) {
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    SCOPED_TRACE(lineEnd == "\n" ? "LF" : "CR LF");
    TempDir dir;
    dir.write("x.ini", "[A]" + lineEnd + "k=1" + lineEnd + "j=a\rb" + lineEnd);
    const e2e::Result value = e2e::RunProgram(
        dir, {"/bin/bash", "-c", "v=$(\"$0\" x.ini ZX [A] k=? @-); printf '%s|' \"$v\"", e2e::Binary()});
    EXPECT_EQ(value.out, "k=1|");
    EXPECT_EQ(value.exitCode, 0) << value.err;
    // A lone CR inside a line is no line end and stays.
    const e2e::Result section = e2e::Run(dir, {"x.ini", "AX", "[A]", "@-"});
    EXPECT_EQ(section.out, "[A]\nk=1\nj=a\rb\n");
    // Files keep the line ends they have.
    EXPECT_EQ(e2e::Run(dir, {"x.ini", "ZX", "[A]", "k=?", "@out.txt"}).exitCode, 0);
    EXPECT_EQ(dir.read("out.txt"), "k=1" + lineEnd);
  }
}

// ZXE at every free size around the edge of one variable: stored and
// exported, or refused with an error line and a non-zero status, never lost
// after it passed the room test.
TEST(Streams, EnvironmentExportAtTheEdgeOfTheRoom) {
  // The block's closing zero byte stands at filler + 3. A new V=vvvvvvvvvv
  // with its zero byte and the zero word behind it takes 16 bytes from there
  // on: a filler of 45 fills the 64 bytes exactly. Growing an existing V=1 by
  // 9 bytes takes 9 + 3: the edge is a filler of 49.
  const std::string value(10, 'v');
  for (const bool replace : {false, true}) {
    const int edge = replace ? 49 : 45;
    for (int filler = edge - 3; filler <= edge + 3; ++filler) {
      SCOPED_TRACE((replace ? "grown, filler " : "new, filler ") + std::to_string(filler));
      TempDir dir;
      std::string block = "F=" + std::string(static_cast<std::size_t>(filler - (replace ? 4 : 0)), 'f') + '\0';
      if (replace) block += "V=1\0"s;
      block += '\0';
      dir.write("shell.env", block);
      dir.write("x.ini", "[A]\nV=" + value + "\n");
      const e2e::Result r = e2e::Run(dir, {"x.ini", "ZXE", "[A]", "V=?"},
                                     {{"QUENDAL_ENV", "shell.env"}, {"QUENDAL_ENVSIZE", "64"}});
      const bool fits = filler <= edge;
      const std::string stored = block.substr(0, block.size() - (replace ? 5 : 1)) + "V=" + value + '\0' + '\0';
      EXPECT_EQ(dir.read("shell.env"), fits ? stored : block);
      EXPECT_EQ(r.exitCode, fits ? 0 : 99) << r.out;
      EXPECT_EQ(r.out.find("Fehler: Kein Platz mehr im Enviroment !") == std::string::npos, fits) << r.out;
      if (fits) {
        EXPECT_NE(r.out.find("1 Zeilen (V=?) unter Abschnitt [A] in Enviroment exportiert."), std::string::npos);
      }
    }
  }
}

TEST(Streams, HelpAndVersionAsLinuxToolsGiveThem) {
  TempDir dir;
  const e2e::Result help = e2e::Run(dir, {"--help"});
  const e2e::Result slashHelp = e2e::Run(dir, {"/?"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(slashHelp.exitCode, 51);
  EXPECT_EQ(help.out, slashHelp.out);
  EXPECT_NE(help.out.find("Syntax: QUENDAL"), std::string::npos);

  const e2e::Result version = e2e::Run(dir, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("quendal [0-9]+\\.[0-9]+\\.[0-9]+\nQuendal 1\\.44 .*QUENDAL-Team\n")))
      << version.out;
  EXPECT_EQ(version.err, "");
  // Nothing else is a GNU call: they stand alone.
  EXPECT_EQ(e2e::Run(dir, {"x.ini", "--help"}).exitCode, 99);
}

}  // namespace
