// The safe replacement of a file: permission bits kept, links replaced at
// their target, no work file and no second name left, the old file intact
// on every failure, and the in-place write where the directory takes no new file.
#include "platform/files.h"
#include "platform/newversion.h"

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

// Replaces target with the bytes of source as a new version.
void ReplaceFrom(const std::string& source, const std::string& target, const platform::ReplaceRules& rules = {}) {
  platform::InFile in(source);
  platform::NewVersion version;
  version.Open(target, rules);
  version.CopyFrom(in.Descriptor(), 0, in.Size(), in.Name());
  in.Close();
  version.Commit();
}


TEST_F(HostTest, ReplaceKeepsPermissionBitsAndLeavesNoWorkFile) {
  // Without unnamed files the new version is a named sibling from the start.
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed new version" : "named sibling");
    platform::SetUnnamedFilesForTests(unnamed);
    WriteText(P("new.tmp"), "new content\r\n");
    WriteText(P("app.ini"), "old\r\n");
    chmod(P("app.ini").c_str(), 0604);
    ReplaceFrom(P("new.tmp"), P("app.ini"));
    EXPECT_EQ(ReadText(P("app.ini")), "new content\r\n");
    EXPECT_EQ(ModeOf(P("app.ini")), 0604u);
    EXPECT_EQ(EntriesIn(dir_), (std::vector<std::string>{"app.ini", "new.tmp"}));
    // Abandoned, it leaves nothing either.
    {
      platform::NewVersion version;
      version.Open(P("app.ini"));
      version.Write("never");
    }
    EXPECT_EQ(EntriesIn(dir_), (std::vector<std::string>{"app.ini", "new.tmp"}));
    platform::SetUnnamedFilesForTests(true);
  }
}

// Somebody still reading a large old file gets all of its bytes after the
// replace, and a file with a second name keeps that name's content.
TEST_F(HostTest, ReplacedLargeFileStaysWholeForItsReaders) {
  std::string oldBytes, newBytes;
  for (int i = 0; oldBytes.size() < 9u * 1024 * 1024; ++i) {
    oldBytes += "key" + std::to_string(i) + "=old value\r\n";
    newBytes += "key" + std::to_string(i) + "=new\r\n";
  }
  for (const bool secondName : {false, true}) {
    SCOPED_TRACE(secondName ? "with a second name" : "one name");
    WriteText(P("app.ini"), oldBytes);
    if (secondName) {
      ASSERT_EQ(link(P("app.ini").c_str(), P("other.ini").c_str()), 0);
    }
    WriteText(P("new.tmp"), newBytes);
    platform::InFile reader(P("app.ini"));

    ReplaceFrom(P("new.tmp"), P("app.ini"));

    std::string seen(oldBytes.size() + 1, '\0');
    std::size_t got = 0;
    for (std::size_t r; (r = reader.Read(seen.data() + got, seen.size() - got)) > 0;) got += r;
    seen.resize(got);
    EXPECT_TRUE(seen == oldBytes) << "the open reader saw " << got << " bytes";
    EXPECT_TRUE(ReadText(P("app.ini")) == newBytes);
    if (secondName) {
      EXPECT_TRUE(ReadText(P("other.ini")) == oldBytes);
    }
    reader.Close();
    fs::remove(P("other.ini"));
  }
}

TEST_F(HostTest, ReplaceThroughSymbolicLinkWritesItsTarget) {
  fs::create_directory(P("real"));
  fs::create_directory(P("links"));
  WriteText(P("real/app.ini"), "old\n");
  chmod(P("real/app.ini").c_str(), 0640);
  ASSERT_EQ(symlink("../real/app.ini", P("links/app.ini").c_str()), 0);
  WriteText(P("new.tmp"), "new\n");

  ReplaceFrom(P("new.tmp"), dir_ + "\\links\\app.ini");

  EXPECT_TRUE(fs::is_symlink(P("links/app.ini")));
  EXPECT_EQ(fs::read_symlink(P("links/app.ini")), "../real/app.ini");
  EXPECT_EQ(ReadText(P("real/app.ini")), "new\n");
  EXPECT_EQ(ModeOf(P("real/app.ini")), 0640u);
  EXPECT_EQ(EntriesIn(P("real")), std::vector<std::string>{"app.ini"});
  EXPECT_EQ(EntriesIn(P("links")), std::vector<std::string>{"app.ini"});
}

TEST_F(HostTest, ReplaceLeavesTargetIntactWhenTheSourceCannotBeRead) {
  fs::create_directory(P("sub"));
  WriteText(P("app.ini"), "keep me\n");
  struct Case {
    std::string source;
    int code;
  } cases[] = {{P("missing.tmp"), 2}, {P("nodir/x.tmp"), 3}, {P("sub"), 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(ExitCodeOf([&] { ReplaceFrom(c.source, P("app.ini")); }), c.code);
    EXPECT_EQ(ReadText(P("app.ini")), "keep me\n");
    EXPECT_EQ(EntriesIn(dir_), (std::vector<std::string>{"app.ini", "sub"}));
  }
}

TEST_F(HostTest, ReplaceThatCannotWriteTheNewFileLeavesTargetIntact) {
  WriteText(P("new.tmp"), std::string(5000, 'n'));
  WriteText(P("app.ini"), "keep me\n");
  int code;
  {
    FileSizeLimit limit(1000);
    code = ExitCodeOf([&] { ReplaceFrom(P("new.tmp"), P("app.ini")); });
  }
  EXPECT_EQ(code, 101);
  EXPECT_EQ(ReadText(P("app.ini")), "keep me\n");
  EXPECT_EQ(EntriesIn(dir_), (std::vector<std::string>{"app.ini", "new.tmp"}));
}

TEST_F(HostTest, ReplacedFileHasNoSecondName) {
  WriteText(P("new.tmp"), "new content\n");
  WriteText(P("app.ini"), "old\n");
  chmod(P("app.ini").c_str(), 0640);
  ReplaceFrom(P("new.tmp"), P("app.ini"));
  EXPECT_EQ(ReadText(P("app.ini")), "new content\n");
  struct stat st;
  ASSERT_EQ(stat(P("app.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(EntriesIn(dir_), (std::vector<std::string>{"app.ini", "new.tmp"}));
}

TEST_F(HostTest, CopyTakesTheSourcePermissionsAlsoOverAnOpenerTarget) {
  WriteText(P("secret.ini"), "key=geheim\n");
  chmod(P("secret.ini").c_str(), 0600);
  WriteText(P("secret.BAK"), "an old copy\n");
  chmod(P("secret.BAK").c_str(), 0644);
  platform::ReplaceRules rules;
  rules.metadataFrom = P("secret.ini");
  ReplaceFrom(P("secret.ini"), P("secret.BAK"), rules);
  EXPECT_EQ(ReadText(P("secret.BAK")), "key=geheim\n");
  EXPECT_EQ(ModeOf(P("secret.BAK")), 0600u);

  ReplaceFrom(P("secret.ini"), P("fresh.BAK"), rules);
  EXPECT_EQ(ModeOf(P("fresh.BAK")), 0600u);
}

// The directory refuses new files but the file itself is writable: the bytes
// go over the file in place and a longer old content leaves no tail. Root
// may write any directory, so the child gives up its privileges first.
TEST_F(HostTest, ReplaceInReadOnlyDirectoryCopiesOverTheFile) {
  fs::create_directory(P("ro"));
  fs::create_directory(P("work"));
  chmod(P("work").c_str(), 0777);
  // Work-file names taken by somebody's file and by a planted link are passed over.
  WriteText(P("work/taken.tmp"), "foreign");
  ASSERT_EQ(symlink(P("victim").c_str(), P("work/link.tmp").c_str()), 0);
  const std::string target = P("ro/app.ini");
  WriteText(target, "old content that is longer\n");
  chmod(target.c_str(), 0666);
  WriteText(P("new.tmp"), "short\n");
  chmod(P("new.tmp").c_str(), 0644);
  chmod(P("ro").c_str(), 0555);
  struct stat before {};
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  const std::vector<std::string> workNames = {"work/taken.tmp", "work/link.tmp", "work/free.tmp"};

  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        try {
          platform::ReplaceRules rules;
          int drawn = 0;
          rules.workFile = [&] { return P(workNames[drawn++ % workNames.size()]); };
          ReplaceFrom(P("new.tmp"), target, rules);
        } catch (const platform::ProgramExit& e) {
          _exit(e.code);
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");

  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(ReadText(target), "short\n");
  EXPECT_EQ(ModeOf(target), 0666u);
  EXPECT_EQ(EntriesIn(P("ro")), std::vector<std::string>{"app.ini"});
  EXPECT_EQ(EntriesIn(P("work")), (std::vector<std::string>{"link.tmp", "taken.tmp"}));
  EXPECT_EQ(ReadText(P("work/taken.tmp")), "foreign");
  EXPECT_FALSE(fs::exists(P("victim")));
}

}  // namespace
