// Batch groups through the real binary: consecutive lines on one INI file
// change a working copy that replaces the file once. What a run leaves must
// be what the same lines leave one program start at a time; a run killed or
// failing inside a group leaves the previous group's state and no record of
// the group.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::TempDir;
using Lines = std::vector<std::string>;
using e2e::Count;
using e2e::kDoubleRule;
using e2e::Records;

// Splits the lines of one batch run at the double rule after the batch
// header: what comes before it, and what the control-file lines made.
std::pair<Lines, Lines> SplitAtHeader(const Lines& lines) {
  const auto rule = std::find(lines.begin(), lines.end(), kDoubleRule);
  EXPECT_NE(rule, lines.end());
  if (rule == lines.end()) return {{}, lines};
  return {Lines(lines.begin(), rule + 1), Lines(rule + 1, lines.end())};
}

// Appends the lines of a run after its header; the header itself only once.
void Stitch(Lines& into, const Lines& run) {
  auto [head, body] = SplitAtHeader(run);
  if (into.empty()) into = head;
  into.insert(into.end(), body.begin(), body.end());
}

Lines WithoutBatchHeaders(Lines records) {
  std::erase_if(records, [](const std::string& r) {
    return r == kDoubleRule || r.rfind("Bearbeite Batchfile ", 0) == 0;
  });
  return records;
}

std::vector<std::string> ControlLines(const std::string& control) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < control.size()) {
    const std::size_t end = control.find('\n', at);
    lines.push_back(control.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST(BatchGroups, MixedControlFileLeavesWhatOneStartPerLineLeaves) {
  const std::string control =
      "A.INI ZA [S] a1=1\n"
      "A.INI ZE [S] k=? k=2\n"
      "A.INI ZX [S] k=? @OUT.TXT /\xC3\x9C\n"   // reads the group's file, writes another
      "A.INI ZL [FEHLT] x\n"                     // an error inside a group
      "B.INI AA [NEU]\n"
      "B.INI ZA [NEU] x=1\n"
      "/SHELL=\"cp A.INI C.INI\"\n"              // copies the file between groups
      "A.INI ZL [S] a1=?\n"
      "A.INI ZX [S] k=? @A.INI /A\n"             // the group's file as its own export target
      "A.INI ZA [S] after=1\n"
      "C.INI ZA [S] c=1\n"
      "B.INI BA @C.INI\n"                        // block file of another group's file
      "A.INI AB [S] @A.INI\n"                    // the group's file as its own block file
      "A.INI ZE [S] after=? after=2\n"
      "/ECHO=fertig\n"
      "B.INI ZE [NEU] x=? x=9\n"
      "B.INI ZE [S] k=? k=3\n";
  const std::vector<std::string> call = {"/S", "/L"};
  auto prepare = [](const TempDir& dir) {
    dir.write("A.INI", "[S]\r\nk=1\r\n");
    dir.write("B.INI", "[S]\nk=1\n");
  };

  TempDir grouped;
  prepare(grouped);
  grouped.write("ctrl.txt", control);
  std::vector<std::string> args = {"/Bctrl.txt"};
  args.insert(args.end(), call.begin(), call.end());
  const e2e::Result r = e2e::Run(grouped, args);
  ASSERT_EQ(r.err, "");

  TempDir single;
  prepare(single);
  Lines screen;
  // Inside a group /S backs up the file as it stood before the group: the
  // last group of B.INI is its last two lines, where one start per line
  // backs up the state before the very last line.
  std::string bBeforeItsLastGroup;
  for (const std::string& line : ControlLines(control)) {
    if (line == "B.INI ZE [NEU] x=? x=9") bBeforeItsLastGroup = single.read("B.INI");
    single.write("ctrl.txt", line + "\n");
    const e2e::Result one = e2e::Run(single, args);
    ASSERT_EQ(one.err, "") << line;
    Stitch(screen, e2e::Lines(one.out));
  }

  // Every file the runs left, byte for byte.
  EXPECT_EQ(grouped.list(), single.list());
  for (const std::string& name : single.list()) {
    if (name == "ctrl.txt" || name == "QUENDAL.LOG") continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(grouped.read(name), name == "B.BAK" ? bBeforeItsLastGroup : single.read(name));
  }
  EXPECT_EQ(grouped.read("OUT.TXT"), "k=2\r\n");
  // The appends of A.INI to itself (as target, then as block file) read the
  // state the lines before left.
  EXPECT_EQ(grouped.read("A.INI"), "[S]\r\nk=2\r\nk=2\r\nafter=2\r\n[S]\r\nk=2\r\nk=2\r\nafter=2\r\n");
  EXPECT_EQ(e2e::Lines(r.out), screen);
  // The log of one start per line repeats the batch header each time.
  EXPECT_EQ(WithoutBatchHeaders(Records(grouped.read("QUENDAL.LOG"))),
            WithoutBatchHeaders(Records(single.read("QUENDAL.LOG"))));
}

// Runs the control file under a shell script; `script` gets the program as $0.
e2e::Result RunScript(const TempDir& dir, const std::string& script) {
  return e2e::RunProgram(dir, {"/bin/sh", "-c", script, QUENDAL_BINARY});
}

TEST(BatchGroups, KillInsideAGroupLeavesThePreviousGroupsState) {
  TempDir dir;
  dir.write("A.INI", "[S]\nk=1\n");
  dir.write("B.INI", "[T]\n");
  // The ZXE block file is a FIFO: the run reads it to its end, so it waits
  // there for as long as a writer holds it open and writes nothing.
  ASSERT_EQ(mkfifo(dir.file("env.fifo").c_str(), 0600), 0);
  dir.write("ctrl.txt",
            "A.INI ZE [S] k=? k=2\n"
            "B.INI ZA [T] y=1\n"
            "A.INI ZE [S] k=? k=3\n"
            "A.INI ZA [S] z=1\n"
            "A.INI ZXE [S] k=?\n");
  // Opening the FIFO for writing waits until the run opens it for reading:
  // then the run is inside the group, whose lock on A.INI it holds, and the
  // writer stays open while it dies.
  const e2e::Result r = RunScript(dir,
                                  "QUENDAL_ENV=env.fifo \"$0\" /Bctrl.txt /L >/dev/null 2>&1 & pid=$!\n"
                                  "timeout 20 sh -c 'exec 3>env.fifo; flock -n A.INI true; echo \"lock $?\";"
                                  " kill -9 \"$0\"' \"$pid\"; st=$?\n"
                                  "kill -9 \"$pid\" 2>/dev/null; wait \"$pid\"; echo \"opener $st\"\n");
  ASSERT_EQ(r.out, "lock 1\nopener 0\n") << r.err;
  EXPECT_EQ(dir.read("A.INI"), "[S]\nk=2\n");
  EXPECT_EQ(dir.read("B.INI"), "[T]\ny=1\n");
  const std::string log = dir.read("QUENDAL.LOG");
  EXPECT_NE(log.find("Batchzeile: B.INI ZA [T] y=1"), std::string::npos) << log;
  EXPECT_EQ(log.find("k=3"), std::string::npos) << log;
  // The killed group's working copy was held in memory: no work file is left.
  for (const std::string& name : dir.list()) EXPECT_FALSE(name.ends_with(".WRK")) << name;
}

// Inside a group /S backs up the file as it stood before the group, and the
// backup lands only after the group's new version: a run that fails or dies
// at the replace leaves the old file and the old backup, never a backup of a
// state the file did not have.
TEST(BatchGroups, GroupBackupHoldsAStateTheFileHad) {
  if (const std::string why = e2e::StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const std::string ini = "[a]\nk=1\n[b]\ny=3\n", newIni = "[a]\nk=5\nz=9\n[b]\n";
  const std::string oldBackup = "previous backup\n";
  struct Case {
    const char* what;
    const char* inject;   // strace's fault, empty for none
    bool fails;
    const std::string& iniAfter;
    const std::string& backupAfter;
  } cases[] = {
      {"no fault", "", false, newIni, ini},
      {"the file's replace fails", "inject=rename:error=EIO:when=1", true, ini, oldBackup},
      {"killed before the file's new version has a name", "inject=linkat:error=EIO:signal=KILL:when=1", true, ini,
       oldBackup},
      {"the backup's replace fails", "inject=rename:error=EIO:when=2", true, newIni, oldBackup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("t.ini", ini);
    dir.write("t.BAK", oldBackup);
    dir.write("ctl.txt", "t.ini ZA [a] z=9\nt.ini ZE [a] k=? k=5\nt.ini ZL [b] y=?\n");
    std::vector<std::string> options = {"-o", "/dev/null"};
    if (*c.inject) options.insert(options.end(), {"-e", c.inject});
    const e2e::Result r = e2e::RunTraced(dir, options, {"/Bctl.txt", "/S"});
    EXPECT_EQ(r.exitCode != 0, c.fails) << r.out << r.err;
    EXPECT_EQ(dir.read("t.ini"), c.iniAfter);
    EXPECT_EQ(dir.read("t.BAK"), c.backupAfter);
    EXPECT_EQ(dir.list(), (Lines{"ctl.txt", "t.BAK", "t.ini"}));
  }
}

TEST(BatchGroups, AGroupWhoseChangeFailsLeavesNoRecordOfIt) {
  // The file-size limit (512-byte blocks) lets the first group land and stops
  // the second one's rewrite, which takes a 200 KB block.
  struct Case {
    const char* option;
    const char* recordFile;
  };
  for (const Case c : {Case{"/L", "QUENDAL.LOG"}, Case{"/Q", "QUENDAL.ERR"}}) {
    SCOPED_TRACE(c.option);
    TempDir dir;
    dir.write("A.INI", "[S]\nk=1\n");
    dir.write("B.INI", "[T]\n");
    dir.write("BIG.TXT", std::string(200 * 1024, 'b') + "\n");
    dir.write("ctrl.txt",
              "A.INI ZE [S] k=? k=2\n"
              "A.INI ZL [FEHLT] q\n"      // an error record of a group that lands
              "B.INI ZA [T] y=1\n"
              "B.INI ZL [FEHLT] q\n"      // one of a group that never lands
              "B.INI AB [T] @BIG.TXT\n");
    const e2e::Result r = RunScript(dir, std::string("trap '' XFSZ; ulimit -f 128; exec \"$0\" /Bctrl.txt ") +
                                             c.option + " >/dev/null");
    EXPECT_EQ(r.exitCode, 101) << r.err;
    EXPECT_EQ(dir.read("A.INI"), "[S]\nk=2\n");
    EXPECT_EQ(dir.read("B.INI"), "[T]\n");
    const std::string records = dir.read(c.recordFile);
    EXPECT_EQ(Count(records, "Abschnitt: [FEHLT] ist nicht vorhanden."), 1) << records;
    EXPECT_EQ(Count(records, "B.INI"), 0) << records;
  }
}

}  // namespace
