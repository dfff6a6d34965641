// The host services apart from files: environment, own path, clocks,
// randomness, the file handle limit, child processes and the printer file.
#include "platform/files.h"
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_fixture.h"

namespace {

using namespace hosttest;

// The value holds a space and a second equals sign, so the name ends at the first one and the rest
// must come back unchanged. Names are case-sensitive, and an unset name reads as the empty string.
TEST(HostEnvironmentTest, ExactNamesAndTheWholeBlock) {
  setenv("QUENDAL_TEST_VAR", "a b=c", 1);
  EXPECT_EQ(platform::GetEnv("QUENDAL_TEST_VAR"), "a b=c");
  EXPECT_EQ(platform::GetEnv("quendal_test_var"), "");
  const auto env = platform::Environment();
  EXPECT_NE(std::find(env.begin(), env.end(), "QUENDAL_TEST_VAR=a b=c"), env.end());
  unsetenv("QUENDAL_TEST_VAR");
  EXPECT_EQ(platform::GetEnv("QUENDAL_TEST_VAR"), "");
}

TEST(HostProcessTest, SelfPathIsThisExecutable) {
  const std::string self = platform::SelfPath();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self[0], '/');
  EXPECT_TRUE(platform::IsExecutableFile(self));
}

TEST(HostClockTest, NowIsTheLocalTimeAndTheMonotonicClockAdvances) {
  // The bounds come from the clock that Now reads: time() may read a coarser
  // clock that still shows the second before.
  const auto seconds = [] {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
  };
  const time_t before = seconds();
  const platform::LocalTime now = platform::Now();
  const time_t after = seconds();
  bool matches = false;
  // A second may turn between the two bounds, so each second from before to after counts as a
  // match; with bounds 10 and 11, Now may show either.
  for (time_t t = before; t <= after; ++t) {
    tm lt;
    localtime_r(&t, &lt);
    matches = matches || (now.year == lt.tm_year + 1900 && now.month == lt.tm_mon + 1 &&
                          now.day == lt.tm_mday && now.hour == lt.tm_hour &&
                          now.minute == lt.tm_min && now.second == lt.tm_sec &&
                          now.weekday == lt.tm_wday);
  }
  EXPECT_TRUE(matches);
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LE(now.hundredths, 99);

  const double start = platform::MonotonicSeconds();
  platform::SleepMilliseconds(50);
  const double waited = platform::MonotonicSeconds() - start;
  // The lower bound is the sleep itself; the upper one is wide so that a busy machine does not
  // fail the test.
  EXPECT_GE(waited, 0.05);
  EXPECT_LT(waited, 5.0);
}

TEST(HostRandomTest, DrawsDiffer) {
  const std::uint32_t first = platform::RandomNumber();
  bool differs = false;
  // One repeated number is legitimate, so the test fails only when all ten further draws equal the
  // first.
  for (int i = 0; i < 10 && !differs; ++i) differs = platform::RandomNumber() != first;
  EXPECT_TRUE(differs);
}

TEST(HostProcessTest, RaiseFileLimitLiftsTheSoftLimit) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // Without privileges a soft limit cannot go above the hard one, so 255 would be out of reach
  // here.
  if (old.rlim_max != RLIM_INFINITY && old.rlim_max < 255) GTEST_SKIP() << "hard limit below 255";
  rlimit low = old;
  // Only the soft limit drops; a lowered hard limit could not be raised again without privileges.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  platform::RaiseFileLimit(255);
  rlimit now{};
  getrlimit(RLIMIT_NOFILE, &now);
  // The limit belongs to the whole process, so it is put back before the result is judged.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_GE(now.rlim_cur, 255u);
}

TEST_F(HostTest, RunInterpreterGivesTheStatusAndNonZeroOnFailure) {
  const std::string sh = "/bin/sh";
  ASSERT_TRUE(platform::IsExecutableFile(sh));
  EXPECT_EQ(platform::RunInterpreter(sh, "echo ran > '" + P("out") + "'"), 0);
  EXPECT_EQ(ReadText(P("out")), "ran\n");
  EXPECT_EQ(platform::RunInterpreter(sh, "exit 3"), 3);
  // The shell kills itself by signal and leaves no exit status of its own, yet the result must not
  // look like success.
  EXPECT_NE(platform::RunInterpreter(sh, "kill -9 $$"), 0);
  EXPECT_NE(platform::RunInterpreter(P("no-such-shell"), "exit 0"), 0);
}

TEST_F(HostTest, FindExecutableSearchesPathOnlyNeverTheCurrentDirectory) {
  fs::create_directory(P("bin"));
  WriteText(P("bin/tool"), "#!/bin/sh\n");
  chmod(P("bin/tool").c_str(), 0755);
  // On the path but without an execute bit, so it must not be found.
  WriteText(P("bin/plain"), "");
  chmod(P("bin/plain").c_str(), 0644);
  WriteText(P("here"), "#!/bin/sh\n");
  chmod(P("here").c_str(), 0755);

  const std::string oldPath = platform::GetEnv("PATH");
  const fs::path oldCwd = fs::current_path();
  fs::current_path(dir_);
  // Two empty entries, the dot and the relative bin all lead to the current directory, where here
  // and bin/tool would match. Only the last, absolute entry may count, so tool must come back with
  // its full path and here not at all.
  setenv("PATH", ("::.:bin:" + P("bin")).c_str(), 1);
  const std::string tool = platform::FindExecutableInPath("tool");
  const std::string plain = platform::FindExecutableInPath("plain");
  const std::string here = platform::FindExecutableInPath("here");
  setenv("PATH", oldPath.c_str(), 1);
  fs::current_path(oldCwd);

  EXPECT_EQ(tool, P("bin/tool"));
  EXPECT_EQ(plain, "");
  EXPECT_EQ(here, "");
}

TEST_F(HostTest, PrinterFileIsAppendedAndFailuresAreWriteErrors) {
  const std::string oldLpt = platform::GetEnv("QUENDAL_LPT1");
  setenv("QUENDAL_LPT1", P("lpt1.txt").c_str(), 1);
  platform::PrintToLpt1("page 1\n");
  platform::PrintToLpt1("page 2\n");
  EXPECT_EQ(ReadText(P("lpt1.txt")), "page 1\npage 2\n");

  for (const std::string& bad : {std::string("/dev/full"), P("nodir/lpt1.txt")}) {
    SCOPED_TRACE(bad);
    setenv("QUENDAL_LPT1", bad.c_str(), 1);
    std::string err;
    EXPECT_EQ(ExitCodeOf([] { platform::PrintToLpt1("x"); }, &err), 101);
    EXPECT_EQ(err, "Laufzeitfehler 101 bei print: " + bad + "\n");
  }
  if (oldLpt.empty())
    unsetenv("QUENDAL_LPT1");
  else
    setenv("QUENDAL_LPT1", oldLpt.c_str(), 1);
}

}  // namespace
