// The drafts of a dry run and the record of a run's changes: a draft stands
// for its file in every read, in memory or past the bound in an unnamed file,
// and leaves no entry anywhere; the record gives one diff per file from its
// state before the first change to its state after the last.
#include "platform/runchanges.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files.h"
#include "platform/host_fixture.h"
#include "platform/newversion.h"

namespace {

using hosttest::ReadText;
using hosttest::WriteText;

class RunChangesTest : public hosttest::HostTest {
 protected:
  void TearDown() override {
    platform::SetChangeModes({});
    HostTest::TearDown();
  }
  void Replace(const std::string& name, const std::string& bytes) {
    platform::NewVersion v;
    v.Open(P(name));
    v.Write(bytes);
    v.Commit();
  }
  std::string Diff() {
    std::string text;
    platform::WriteChangesAsDiff([&](std::string_view s) { text += s; });
    return text;
  }
};

TEST_F(RunChangesTest, ADraftStandsForItsFileInEveryRead) {
  for (const std::uint64_t bound : {std::uint64_t{1} << 20, std::uint64_t{8}}) {
    SCOPED_TRACE(bound == 8 ? "beyond the bound: an unnamed file" : "in memory");
    platform::SetChangeModes({.dryRun = true, .recordChanges = false, .memoryBound = bound, .workDirectory = dir_});
    WriteText(P("a.ini"), "old\n");
    Replace("a.ini", "new content\n");
    Replace("b.txt", "made\n");
    EXPECT_EQ(ReadText(P("a.ini")), "old\n");
    EXPECT_EQ(EntriesIn(dir_), std::vector<std::string>{"a.ini"});
    EXPECT_EQ(platform::ReadWholeFile(P("a.ini")), "new content\n");
    EXPECT_EQ(platform::FileSize(P("a.ini")), 12);
    EXPECT_TRUE(platform::PathExists(P("b.txt")));
    EXPECT_TRUE(platform::IsRegularFile(P("b.txt")));
    EXPECT_EQ(platform::ReadWholeFile(P("./b.txt")), "made\n") << "one file however it is named";
    EXPECT_FALSE(platform::IsSameFile(P("a.ini"), P("b.txt")));
    // A later version starts from the draft: its own bytes are no change.
    platform::NewVersion again;
    again.Open(P("a.ini"));
    again.Write("new content\n");
    EXPECT_TRUE(again.SameAsOld());
    again.Abandon();
    std::remove(P("a.ini").c_str());
  }
}

TEST_F(RunChangesTest, TheDiffRunsFromTheStateBeforeTheRunToTheLast) {
  platform::SetChangeModes({.dryRun = false, .recordChanges = true, .memoryBound = 1 << 20, .workDirectory = dir_});
  WriteText(P("a.ini"), "k=1\n");
  Replace("a.ini", "k=2\n");
  Replace("new.txt", "x\n");
  Replace("a.ini", "k=3\n");
  EXPECT_EQ(ReadText(P("a.ini")), "k=3\n");
  EXPECT_EQ(Diff(), "--- " + P("a.ini") + "\n+++ " + P("a.ini") + "\n@@ -1 +1 @@\n-k=1\n+k=3\n--- /dev/null\n+++ " +
                        P("new.txt") + "\n@@ -0,0 +1 @@\n+x\n");
}

TEST_F(RunChangesTest, AFileChangedAndChangedBackGivesNoDiff) {
  platform::SetChangeModes({.dryRun = true, .recordChanges = true, .memoryBound = 1 << 20, .workDirectory = dir_});
  WriteText(P("a.ini"), "k=1\n");
  Replace("a.ini", "k=2\n");
  Replace("a.ini", "k=1\n");
  EXPECT_EQ(Diff(), "");
}

}  // namespace
