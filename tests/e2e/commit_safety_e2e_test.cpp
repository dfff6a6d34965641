// A write that fails part-way never leaves the INI file truncated: the run
// ends with the write error and the file keeps every byte. The new version
// has a name only from its link to its rename, and a name of its own that
// cannot be removed is an error line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

// The shell limits the size of every file the program writes and ignores the
// signal for it, so the write fails with an error the program must notice.
// (ulimit -f counts blocks of 512 bytes.)
e2e::Result RunWithFileSizeLimit(const e2e::TempDir& dir, int kib, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f " + std::to_string(kib * 2) +
                                                        "; exec \"$0\" \"$@\"",
                                   e2e::Binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return e2e::RunProgram(dir, argv, {{"NOSPACECHK", "TRUE"}});
}

std::string BigIni() {
  std::string ini = "[A]\r\n";
  for (int i = 0; i < 20000; ++i) ini += "key" + std::to_string(i) + "=" + std::string(40, 'v') + "\r\n";
  ini += "[B]\r\nx=1\r\n";
  return ini;
}

TEST(CommitSafety, FailedWriteOfTheNewContentLeavesTheIniFileIntact) {
  e2e::TempDir dir;
  const std::string before = BigIni();   // about 1 MB, the limit is 64 KiB
  dir.write("BIG.INI", before);
  auto r = RunWithFileSizeLimit(dir, 64, {"BIG.INI", "ZE", "[B]", "x=1", "x=2"});
  EXPECT_EQ(r.exitCode, 101) << r.out << r.err;
  EXPECT_NE(r.err.find("101"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("BIG.INI"), before);
}

TEST(CommitSafety, FailedBackupLeavesTheIniFileIntact) {
  e2e::TempDir dir;
  const std::string before = BigIni();
  dir.write("BIG.INI", before);
  auto r = RunWithFileSizeLimit(dir, 64, {"BIG.INI", "ZA", "[B]", "y=1", "/S"});
  EXPECT_EQ(r.exitCode, 101) << r.out << r.err;
  EXPECT_EQ(dir.read("BIG.INI"), before);
}

TEST(CommitSafety, FailedAppendLeavesTheOldBytes) {
  // AA appends in place: with the file already at the limit nothing can be
  // added, and what was there stays as it was.
  e2e::TempDir dir;
  std::string before = "[A]\r\n" + std::string(64 * 1024 - 5, 'x');
  dir.write("FULL.INI", before);
  auto r = RunWithFileSizeLimit(dir, 64, {"FULL.INI", "AA", "[NEU]"});
  EXPECT_EQ(r.exitCode, 101) << r.out << r.err;
  EXPECT_EQ(dir.read("FULL.INI"), before);
}

TEST(CommitSafety, AppendThatFitsOnlyInPartIsTakenBack) {
  // Three bytes below the limit: part of the new header would get through.
  e2e::TempDir dir;
  std::string before = "[A]\r\n" + std::string(64 * 1024 - 5 - 3, 'x') + "\r\n";
  dir.write("FULL.INI", before);
  auto r = RunWithFileSizeLimit(dir, 64, {"FULL.INI", "AA", "[NEU]"});
  EXPECT_EQ(r.exitCode, 101) << r.out << r.err;
  EXPECT_EQ(dir.read("FULL.INI"), before);
}

// The new version is flushed and given owner, mode and attributes while it
// has no name, so a run killed at any moment leaves a name only between link
// and rename.
TEST(CommitSafety, NewVersionHasANameOnlyFromItsLinkToItsRename) {
  if (const std::string why = e2e::StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  e2e::TempDir dir;
  dir.write("A.INI", "[S]\nk=1\n");
  const e2e::Result r =
      e2e::RunTraced(dir, {"-o", dir.file("trace.txt"), "-e", "trace=linkat,rename,renameat2,fchmod,fchown,fsetxattr,fsync"},
                     {"A.INI", "ZE", "[S]", "k=?", "k=2", "/S"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(dir.read("A.INI"), "[S]\nk=2\n");
  std::vector<std::string> calls;
  std::istringstream trace(dir.read("trace.txt"));
  for (std::string line; std::getline(trace, line);) {
    // Each line starts with the process number (strace -f).
    const std::string call = line.substr(line.find_first_not_of(' ', line.find(' ')));
    calls.push_back(call.substr(0, call.find('(')));
  }
  int renames = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] != "linkat") continue;
    // Flushed, then given its owner, mode and attributes, then named.
    std::size_t before = i;
    while (before > 0 && (calls[before - 1] == "fchmod" || calls[before - 1] == "fchown" ||
                          calls[before - 1] == "fsetxattr"))
      --before;
    EXPECT_TRUE(before > 0 && calls[before - 1] == "fsync") << dir.read("trace.txt");
    ASSERT_LT(i + 1, calls.size()) << dir.read("trace.txt");
    EXPECT_TRUE(calls[i + 1] == "rename" || calls[i + 1] == "renameat2") << dir.read("trace.txt");
    ++renames;
  }
  EXPECT_EQ(renames, 2) << "the backup and the file" << dir.read("trace.txt");
}

TEST(CommitSafety, OwnNameThatCannotBeRemovedIsAnErrorLine) {
  if (const std::string why = e2e::StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  e2e::TempDir dir;
  dir.write("A.INI", "[S]\nk=1\n");
  // The rename fails, and so does the removal of the name given for it.
  const e2e::Result r =
      e2e::RunTraced(dir, {"-o", "/dev/null", "-e", "inject=rename:error=EIO:when=1", "-e", "inject=unlink:error=EACCES:when=1"},
                     {"A.INI", "ZE", "[S]", "k=?", "k=2"});
  EXPECT_EQ(r.exitCode, 101) << r.out << r.err;
  EXPECT_NE(r.err.find("Laufzeitfehler 5 bei delete: ./.QUENDAL-"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Laufzeitfehler 101 bei rename: A.INI"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("A.INI"), "[S]\nk=1\n");
}

// The log records a change only once the change is in place: a replace that
// fails leaves the call line in the log, never a change the file did not get.
TEST(CommitSafety, LogRecordsNoChangeWhoseReplaceFailed) {
  if (const std::string why = e2e::StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  e2e::TempDir dir;
  dir.write("A.INI", "[S]\r\nk=1\r\n");
  const e2e::Result failed = e2e::RunTraced(dir, {"-o", "/dev/null", "-e", "inject=rename:error=EIO:when=1"},
                                            {"A.INI", "ZE", "[S]", "k=?", "k=5", "/L"});
  EXPECT_EQ(failed.exitCode, 101) << failed.out << failed.err;
  EXPECT_EQ(dir.read("A.INI"), "[S]\r\nk=1\r\n");
  const std::string log = dir.read("QUENDAL.LOG");
  EXPECT_NE(log.find("A.INI ZE [S] k=? k=5 /L"), std::string::npos) << log;
  EXPECT_EQ(log.find("ge\x84ndert"), std::string::npos) << log;
  EXPECT_EQ(log.find("ge\xc3\xa4ndert"), std::string::npos) << log;

  const e2e::Result done = e2e::Run(dir, {"A.INI", "ZE", "[S]", "k=?", "k=5", "/L"});
  EXPECT_EQ(done.exitCode, 0) << done.out << done.err;
  EXPECT_EQ(dir.read("A.INI"), "[S]\r\nk=5\r\n");
  EXPECT_NE(dir.read("QUENDAL.LOG").find("in k=5 ge"), std::string::npos) << dir.read("QUENDAL.LOG");
}

}  // namespace
