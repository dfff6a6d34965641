// A write that fails part-way never leaves the INI file truncated: the run
// ends with the write error and the file keeps every byte.
#include <gtest/gtest.h>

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

}  // namespace
