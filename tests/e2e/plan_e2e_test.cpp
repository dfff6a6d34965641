// Planning and proving a change through the real binary: every changing
// command run for real and, on a copy, with /N /DIFF. The dry run must leave
// every file as it was and make none (TEMP included), say and exit what the
// real run says and exits, and print a diff that patch and git apply turn
// into exactly the real run's files. A second real run of a row that asks
// for nothing new must leave every file alone: same inode, time and bytes,
// no backup, and /DIFF prints nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::TempDir;
using Lines = std::vector<std::string>;

const std::string kDryRunNotice = "Testlauf: es wird keine Datei ge\xC3\xA4ndert.";

// CR LF lines, code page 437 bytes, blank runs for XX, a last line with its line end.
const std::string kApp =
    "[core]\r\nport=80\r\nhost=localhost\r\n; comment\r\n\r\n"
    "[Gr\x94\xE1" "e]\r\nname=M\x81ller\r\nBeep=yes\r\n\r\n\r\n\r\n"
    "[paths]\r\npath=C:\\DOS\r\ndevice=HP,LPT1:\r\nload=clock.exe\r\n";
// LF lines and a last line without its line end.
const std::string kUnix =
    "[mysqld]\nbind-address = 127.0.0.1\nport = 3306\n\n[client]\nport = 3306";

struct FileState {
  std::string bytes;
  ino_t inode = 0;
  std::int64_t mtime = 0;
  bool operator==(const FileState&) const = default;
};
using Files = std::map<std::string, FileState>;

void PrintTo(const FileState& f, std::ostream* os) {
  *os << "inode " << f.inode << ", mtime " << f.mtime << ", " << ::testing::PrintToString(f.bytes);
}

// Every entry of the directory and of its TEMP directory "tmp".
Files Snapshot(const TempDir& dir) {
  Files files;
  for (const std::string& sub : {std::string(), std::string("tmp/")}) {
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / sub)) {
      const std::string name = sub + e.path().filename().string();
      if (e.is_directory()) continue;
      struct stat st {};
      stat(e.path().c_str(), &st);
      files[name] = {dir.read(name), st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
  }
  return files;
}

std::map<std::string, std::string> Bytes(const Files& files) {
  std::map<std::string, std::string> bytes;
  for (const auto& [name, state] : files) bytes[name] = state.bytes;
  return bytes;
}

void Prepare(const TempDir& dir, const std::string& control) {
  dir.write("app.ini", kApp);
  dir.write("unix.ini", kUnix);
  dir.write("block.txt", "new1=a\r\nnew2=b\r\n");
  dir.write("empty.txt", "");
  dir.write("old.txt", "old\n");
  if (!control.empty()) dir.write("job.txt", control);
  std::filesystem::create_directory(dir.path() / "tmp");
}

std::map<std::string, std::string> Env(const TempDir& dir) {
  return {{"NOSPACECHK", "TRUE"}, {"TEMP", dir.file("tmp")}};
}

Lines WithoutNotice(Lines lines) {
  std::erase(lines, kDryRunNotice);
  return lines;
}

struct Row {
  const char* what;
  std::vector<std::string> args;
  std::string control = {};       // job.txt, for /B rows
  bool idempotent = true;         // a second run asks for nothing new
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"ZA", {"app.ini", "ZA", "[core]", "timeout=5", "/D"}},
      {"ZA of a missing section under /F", {"app.ini", "ZA", "[new]", "a=1", "/F", "/D"}},
      {"ZA to a file whose last line has no line end", {"unix.ini", "ZA", "[client]", "user = x", "/D"}},
      {"ZL", {"app.ini", "ZL", "[core]", "host=?"}},
      {"ZL /F with no line to delete", {"app.ini", "ZL", "[core]", "nothing=?", "/F"}},
      {"ZE", {"app.ini", "ZE", "[core]", "port=?", "port=8080"}},
      {"ZE to the value it has, /S", {"app.ini", "ZE", "[core]", "port=?", "port=80", "/S"}},
      {"ZE that fails (42)", {"app.ini", "ZE", "[core]", "nope=?", "x=1"}},
      {"ZE with two wildcards", {"unix.ini", "ZE", "[mysqld]", "bind-address ?=?", "bind-address = 0.0.0.0"}},
      {"ZW", {"app.ini", "ZW", "[paths]", "path=?", ";C:\\BIN"}, {}, false},
      {"ZWX", {"app.ini", "ZWX", "[paths]", "device=?", ",LPT2:", "LPT1"}, {}, false},
      {"ZWN", {"app.ini", "ZWN", "[paths]", "load=?", " more.exe", "more"}},
      {"ZSL", {"app.ini", "ZSL", "[core]", "host=?", "local"}},
      {"ZSE", {"app.ini", "ZSE", "[core]", "host=?", "local", "remote"}},
      {"ZGG", {"app.ini", "ZGG", "[Gr\x94\xE1" "e]", "name=?"}},
      {"ZKI in every section", {"app.ini", "ZKI", "????", "Beep=?"}},
      {"AGR", {"app.ini", "AGR", "[paths]"}},
      {"AKL", {"app.ini", "AKL", "[core]"}},
      {"SE", {"app.ini", "SE", "[core]", "localhost", "example"}},
      {"SX", {"app.ini", "SX", "[paths]", "lpt1", "LPT9"}},
      {"XX", {"app.ini", "XX"}},
      {"AA", {"app.ini", "AA", "[added]"}},
      {"AA /O", {"app.ini", "AA", "[top]", "/O"}},
      {"AU", {"app.ini", "AU", "[paths]", "[dirs]"}},
      {"AK", {"app.ini", "AK", "[core]", "[core2]"}},
      {"AL /S", {"app.ini", "AL", "[paths]", "/S"}},
      {"AB /D", {"app.ini", "AB", "[core]", "@block.txt", "/D"}},
      {"AB /F of a missing section", {"app.ini", "AB", "[blk]", "@block.txt", "/F", "/D"}},
      {"BA", {"app.ini", "BA", "@block.txt"}, {}, false},
      {"BA /O", {"app.ini", "BA", "@block.txt", "/O"}, {}, false},
      {"BA of an empty block", {"app.ini", "BA", "@empty.txt"}},
      {"AX to a new target", {"app.ini", "AX", "[core]", "@core.txt"}},
      {"AX /Ue over a target", {"app.ini", "AX", "[core]", "@old.txt", "/\x9A"}},
      {"AX /A", {"app.ini", "AX", "[paths]", "@old.txt", "/A"}, {}, false},
      {"ZX to a new target", {"app.ini", "ZX", "[core]", "port=?", "@port.txt"}},
      {"ZX /F over a target", {"app.ini", "ZX", "????", "?=?", "@old.txt", "/F"}},
      {"ZXE", {"app.ini", "ZXE", "[core]", "port=?"}},
      {"control file returning to a file after another, /S",
       {"/Bjob.txt", "/S"},
       "app.ini ZE [core] port=? port=1\r\n"
       "unix.ini ZE [client] \"port ?\" \"port = 1\"\r\n"
       "app.ini ZA [core] added=1 /D\r\n"
       "app.ini AX [core] @core.txt /\x9A\r\n"
       "unix.ini ZL [mysqld] port?\r\n"},
      {"control file whose lines change a file and change it back",
       {"/Bjob.txt"},
       "app.ini ZE [core] port=? port=1\r\nunix.ini XX\r\napp.ini ZE [core] port=? port=80\r\n",
       false},
  };
  return rows;
}

std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<const char*> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Applies the diff with `tool` to a fresh copy of the fixture and gives its files.
std::map<std::string, std::string> Applied(const Row& row, const std::string& diff, const std::string& tool) {
  TempDir dir;
  Prepare(dir, row.control);
  const Files before = Snapshot(dir);
  if (!diff.empty()) {
    dir.write("d.patch", diff);
    const e2e::Result r = e2e::RunProgram(dir, {"/bin/sh", "-c", tool + " < d.patch"});
    EXPECT_EQ(r.exitCode, 0) << tool << ": " << r.out << r.err;
    std::filesystem::remove(dir.path() / "d.patch");
  }
  return Bytes(Snapshot(dir));
}

TEST(PlanAndProve, TheDryRunChangesNothingAndItsDiffGivesTheRealRunsFiles) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.what);
    TempDir real;
    Prepare(real, row.control);
    const e2e::Result done = e2e::Run(real, row.args, Env(real));
    std::map<std::string, std::string> expected = Bytes(Snapshot(real));

    TempDir dry;
    Prepare(dry, row.control);
    const Files before = Snapshot(dry);
    const e2e::Result planned = e2e::Run(dry, With(row.args, {"/N", "/DIFF"}), Env(dry));
    EXPECT_EQ(Snapshot(dry), before) << "a dry run writes no file, in TEMP neither";
    EXPECT_EQ(planned.exitCode, done.exitCode);
    EXPECT_EQ(WithoutNotice(e2e::Lines(planned.err)), e2e::Lines(done.out));
    EXPECT_EQ(e2e::Count(planned.err, kDryRunNotice), 1);

    // Backups are no part of the diff.
    std::erase_if(expected, [](const auto& file) { return file.first.ends_with(".BAK"); });
    EXPECT_EQ(Applied(row, planned.out, "patch -p0 -s --no-backup-if-mismatch"), expected);
    EXPECT_EQ(Applied(row, planned.out, "git apply -p0 --unsafe-paths"), expected);
  }
}

TEST(PlanAndProve, ARunThatAsksForNothingNewLeavesEveryFileAlone) {
  for (const Row& row : Rows()) {
    if (!row.idempotent) continue;
    SCOPED_TRACE(row.what);
    TempDir dir;
    Prepare(dir, row.control);
    e2e::Run(dir, row.args, Env(dir));
    const Files once = Snapshot(dir);
    const e2e::Result again = e2e::Run(dir, With(row.args, {"/DIFF"}), Env(dir));
    EXPECT_EQ(Snapshot(dir), once) << "same inode, time and bytes; no backup, no work file";
    EXPECT_EQ(again.out, "");
  }
}

// The real run's diff is the dry run's, and the screen goes to standard error.
TEST(PlanAndProve, TheRealRunPrintsTheDiffOfWhatItDid) {
  TempDir real, dry;
  Prepare(real, "");
  Prepare(dry, "");
  const std::vector<std::string> args = {"app.ini", "ZE", "[core]", "port=?", "port=8080"};
  const e2e::Result done = e2e::Run(real, With(args, {"/DIFF"}), Env(real));
  const e2e::Result planned = e2e::Run(dry, With(args, {"/DIFF", "/N"}), Env(dry));
  EXPECT_EQ(done.out,
            "--- app.ini\n+++ app.ini\n@@ -1,5 +1,5 @@\n [core]\r\n-port=80\r\n+port=8080\r\n host=localhost\r\n"
            " ; comment\r\n \r\n");
  EXPECT_EQ(planned.out, done.out);
  EXPECT_NE(done.err.find("port=8080"), std::string::npos);
}

// /N writes no log and no error file, starts no /SHELL= command and says so.
TEST(PlanAndProve, ADryRunWritesNoLogAndStartsNoCommand) {
  TempDir dir;
  Prepare(dir, "/SHELL=echo ran > shell.txt\r\napp.ini ZE [core] nope=? x=1\r\n");
  const Files before = Snapshot(dir);
  const e2e::Result shown = e2e::Run(dir, {"/Bjob.txt", "/L", "/N"}, Env(dir));
  EXPECT_EQ(shown.exitCode, 42);
  EXPECT_NE(shown.out.find("Testlauf: Aufruf nicht ausgef\xC3\xBChrt."), std::string::npos) << shown.out;
  const e2e::Result quiet = e2e::Run(dir, {"/Bjob.txt", "/Q", "/N"}, Env(dir));
  EXPECT_EQ(quiet.exitCode, 42);
  EXPECT_EQ(Snapshot(dir), before) << "no shell.txt, no QUENDAL.LOG, no QUENDAL.ERR";
}

// /N and /DIFF are read from the call line only. A control-file line that asks
// for one the run is not under is refused as a whole (the file keeps what the
// line would have done, the run exits 99) and the next line runs on the
// group's copy; under the same option the line is harmless and runs.
TEST(PlanAndProve, ARunModeOnAControlLineRunsOnlyUnderTheSameModeOfTheCall) {
  const std::string original = "[core]\r\nport=80\r\nhost=a\r\n";
  const std::string withoutLine = "[core]\r\nport=80\r\nhost=b\r\nlater=1\r\n";
  const std::string withLine = "[core]\r\nport=1\r\nhost=b\r\nlater=1\r\n";
  const std::string diffWithoutLine =
      "--- app.ini\n+++ app.ini\n@@ -1,3 +1,4 @@\n [core]\r\n port=80\r\n-host=a\r\n+host=b\r\n+later=1\r\n";
  const std::string diffWithLine =
      "--- app.ini\n+++ app.ini\n@@ -1,3 +1,4 @@\n [core]\r\n-port=80\r\n-host=a\r\n+port=1\r\n+host=b\r\n"
      "+later=1\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> call;
    std::string onLine;
    std::string refused;   // the option named by the error, empty when the line runs
    std::string file;      // app.ini after the run
    std::string diff;      // standard output under /DIFF
  };
  const std::vector<Case> cases = {
      {"/N on the line only", {}, "/N", "/N", withoutLine, ""},
      {"/DIFF on the line only, lower case", {}, "/diff", "/DIFF", withoutLine, ""},
      {"/DIFF on the line of a dry run", {"/N"}, "/DIFF", "/DIFF", original, ""},
      {"/N on the line of a run with a diff", {"/DIFF"}, "/N", "/N", withoutLine, diffWithoutLine},
      {"/N on the line of a dry run", {"/N"}, "/N", "", original, ""},
      {"/DIFF on the line of a run with a diff", {"/DIFF"}, "/DIFF", "", withLine, diffWithLine},
      {"both on the line of a dry run with a diff", {"/N", "/DIFF"}, "/DIFF /n", "", original, diffWithLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("app.ini", original);
    dir.write("job.txt",
              "app.ini ZE [core] host=? host=b\r\n"
              "app.ini ZE [core] port=? port=1 " + c.onLine + "\r\n"
              "app.ini ZA [core] later=1\r\n");
    std::filesystem::create_directory(dir.path() / "tmp");
    const bool dryRun = std::find(c.call.begin(), c.call.end(), "/N") != c.call.end();
    const bool showDiff = std::find(c.call.begin(), c.call.end(), "/DIFF") != c.call.end();
    const Files before = Snapshot(dir);

    std::vector<std::string> args = {"/Bjob.txt"};
    args.insert(args.end(), c.call.begin(), c.call.end());
    const e2e::Result r = e2e::Run(dir, args, Env(dir));
    const std::string screen = showDiff ? r.err : r.out;
    if (showDiff) {
      EXPECT_EQ(r.out, c.diff);
    }

    EXPECT_EQ(dir.read("app.ini"), c.file);
    if (dryRun) {
      EXPECT_EQ(Snapshot(dir), before) << "a dry run writes no file, in TEMP neither";
    }
    EXPECT_EQ(r.exitCode, c.refused.empty() ? 0 : 99) << screen;
    EXPECT_EQ(e2e::Count(screen, "Fehler: "), c.refused.empty() ? 0 : 1) << screen;
    if (!c.refused.empty()) {
      EXPECT_EQ(e2e::Count(screen, "Fehler: Option " + c.refused +
                                       " gilt nur in der Aufrufzeile: Zeile nicht ausgef\xC3\xBChrt."),
                1)
          << screen;
    }
  }
}

}  // namespace
