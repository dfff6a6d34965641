// Tests of the DOS services: directory and file tests with either separator,
// the checked copy, random names, the date and time texts and the run timer.
#include "support/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using hosttest::ExitCodeOf;
using hosttest::ReadText;
using hosttest::WriteText;

class DosTest : public hosttest::HostTest {
 protected:
  void TearDown() override { xDos::SetFixedClock(std::nullopt); }
  // The same name with the DOS separator.
  std::string B(const std::string& name) const { return dir_ + "\\" + name; }
};

TEST_F(DosTest, DirExistsIgnoresATrailingSeparatorAndWantsADirectory) {
  fs::create_directory(P("data"));
  // Shares its beginning with the directory "data", and "dat" begins both, so a match by prefix
  // would show up.
  WriteText(P("data.txt"), "");
  WriteText(P("file.ini"), "");
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {"/", true},              {"\\", true},            {P("data"), true},
      {P("data/"), true},       {B("data\\"), true},     {B("data"), true},
      {P("file.ini"), false},   {P("file.ini\\"), false}, {P("dat"), false},
      {P("missing\\"), false},  {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(xDos::DirExists(c.path), c.exists);
  }
}

TEST_F(DosTest, FileExistsTakesWildcardsDirectoriesAndEitherSeparator) {
  fs::create_directory(P("sub"));
  WriteText(P("sub/win.ini"), "");
  struct Case {
    std::string name;
    bool exists;
  } cases[] = {
      {B("sub\\win.ini"), true}, {B("sub\\*.ini"), true}, {B("sub\\w?n.*"), true},
      {B("sub"), true},          {B("sub\\*.bak"), false}, {P("sub/win.bak"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xDos::FileExists(c.name), c.exists);
  }
}

TEST_F(DosTest, FileQueriesAndDeletionNeverEndTheRun) {
  WriteText(P("ro.ini"), "abc");
  chmod(P("ro.ini").c_str(), 0444);
  EXPECT_EQ(xDos::FileSizeOf(B("ro.ini")), 3);
  EXPECT_EQ(xDos::FileSizeOf(B("missing.ini")), -1);
  EXPECT_TRUE(xDos::FileAttributes(B("ro.ini")) & xDos::kReadOnly);
  EXPECT_EQ(xDos::FileAttributes(B("missing.ini")), 0);

  // Unix deletes by the rights on the directory, so the 0444 mode of the file does not stop this.
  xDos::DeleteFile(B("ro.ini"));
  EXPECT_FALSE(fs::exists(P("ro.ini")));
  xDos::DeleteFile(B("ro.ini"));        // already gone: ignored
  xDos::DeleteFile(P("nodir/x.ini"));   // path missing: ignored
}

TEST_F(DosTest, CopyFileCopiesAllBytesAndTruncatesTheTarget) {
  std::string data;
  // 7 and 256 have no common factor, so each run of 256 steps gives every byte value once,
  // including zero, CR, LF and Ctrl-Z.
  for (int i = 0; i < 30000; ++i) data += static_cast<char>(i * 7 % 256);  // spans several buffers
  WriteText(P("src.ini"), data);
  // 10000 bytes longer than the source: without truncation that many x's would stay at the end.
  WriteText(P("dst.ini"), std::string(40000, 'x'));
  xDos::CopyFile(B("src.ini"), B("dst.ini"));
  EXPECT_EQ(ReadText(P("dst.ini")), data);

  WriteText(P("empty.ini"), "");
  xDos::CopyFile(P("empty.ini"), P("dst.ini"));
  EXPECT_EQ(fs::file_size(P("dst.ini")), 0u);
}

TEST_F(DosTest, CopyFileOntoItselfKeepsTheContent) {
  WriteText(P("app.ini"), "[A]\r\nx=1\r\n");
  // One file under two spellings, so comparing the names would not reveal it; emptying the target
  // first would destroy the source.
  xDos::CopyFile(P("app.ini"), B("app.ini"));
  EXPECT_EQ(ReadText(P("app.ini")), "[A]\r\nx=1\r\n");
}

TEST_F(DosTest, CopyFileFromAMissingSourceEndsTheRunAndLeavesTheTarget) {
  WriteText(P("dst.ini"), "keep");
  EXPECT_EQ(ExitCodeOf([&] { xDos::CopyFile(P("missing.ini"), P("dst.ini")); }), 2);
  EXPECT_EQ(ReadText(P("dst.ini")), "keep");
}

TEST_F(DosTest, DiskFreeBytesMeasuresTheCurrentDirectory) {
  const fs::path old = fs::current_path();
  fs::current_path(dir_);
  // The result is signed 32-bit: 3 GiB free, simply wrapped, would come out as -1 GiB and fail the
  // check below.
  const std::int32_t free = xDos::DiskFreeBytes('@');
  // The working directory belongs to the whole process, so it is put back before TearDown removes
  // dir_.
  fs::current_path(old);
  EXPECT_GE(free, 0);
}

TEST(DosRandomNameTest, CapitalsAndTheEightDotThreeForm) {
  // Length 12 is the 8.3 form: 8 letters, a point at index 8, 3 letters. The other lengths hold
  // letters only.
  for (int n : {1, 4, 8, 12}) {
    SCOPED_TRACE(n);
    const std::string name = xDos::RandomName(n);
    ASSERT_EQ(name.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      if (n == 12 && i == 8)
        EXPECT_EQ(name[i], '.');
      else
        EXPECT_TRUE(name[i] >= 'A' && name[i] <= 'Z') << "position " << i << ": " << name;
    }
  }
  EXPECT_NE(xDos::RandomName(12), xDos::RandomName(12));
}

TEST_F(DosTest, DateAndTimeTextsOfAFixedClock) {
  xDos::SetFixedClock(platform::LocalTime{2024, 3, 5, 9, 5, 7, 42, 2});
  const xDos::DateTime now = xDos::DateTimeNow();
  EXPECT_EQ(now.dateText, "05.03.2024");
  EXPECT_EQ(now.timeText, "09:05:07");
  EXPECT_EQ(now.weekday, 2);
  EXPECT_EQ(xDos::LogDateText(), "05-03-2024");
  EXPECT_EQ(xDos::LogTimeText(), "09:05:07");
  // Hundredths of a second since midnight: 42 + 700 + 30000 + 3240000 = 3270742.
  EXPECT_DOUBLE_EQ(xDos::TimeOfDay(), 42 + 100.0 * 7 + 6000.0 * 5 + 360000.0 * 9);

  xDos::SetFixedClock(platform::LocalTime{1999, 12, 31, 23, 59, 59, 99, 5});
  EXPECT_EQ(xDos::LogDateText(), "31-12-1999");
  EXPECT_EQ(xDos::LogTimeText(), "23:59:59");
}

// The run timer counts seconds on a monotonic clock: not the clock a test
// pins for the date texts (standing still, or set back across midnight), and
// from zero again at each start.
TEST_F(DosTest, TheRunTimerCountsRealSecondsFromTheLastStart) {
  xDos::SetFixedClock(platform::LocalTime{2024, 3, 5, 23, 59, 59, 90, 2});
  xDos::StartTimer();
  platform::SleepMilliseconds(50);
  xDos::SetFixedClock(platform::LocalTime{2024, 3, 5, 0, 0, 0, 10, 2});
  const double first = xDos::ElapsedSeconds();
  EXPECT_GE(first, 0.05);
  EXPECT_LT(first, 5.0);   // seconds, not hundredths
  xDos::StartTimer();
  const double second = xDos::ElapsedSeconds();
  EXPECT_GE(second, 0.0);
  EXPECT_LT(second, first);
}

}  // namespace
