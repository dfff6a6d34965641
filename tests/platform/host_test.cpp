// Tests of the host layer against the real file system, in a directory of
// their own: error numbers of failed file operations, the safe replacement of
// a file, glob-based existence, attributes, processes and the printer file.
#include "platform/files.h"
#include "platform/process.h"
#include "platform/replace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Tests the host layer against the running system: files, replacement, environment, processes,
// clock and printer output. Replacement tests go through ReplaceFrom, which reads a source into a
// NewVersion of the target and commits it; they then compare content, permission bits and the
// directory listing, where a forgotten work file would show. Errors arrive as ProgramExit, turned
// into a number by ExitCodeOf. Several tests change state of the whole process, such as the
// current directory, PATH or a resource limit, and put it back themselves, so the restoring step
// must stay with the change.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // An ASSERT in a helper leaves just the helper; the calling test is marked as failed but runs
  // on.
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened gives an empty string, the same as an empty file, so a test that
// cares about the difference has to check existence too.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// stat follows symbolic links, so the mode is that of the target. The mask drops the file type
// bits and keeps the permissions.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs f and gives the exit code it ended the run with, -1 when it returned.
int ExitCodeOf(const std::function<void()>& f) {
  // Catches the exit of the platform layer alone; another exception passes through and fails the
  // test.
  try {
    f();
  } catch (const platform::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

// A fresh directory, traversable by others so a test may drop privileges in it.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array and not a literal, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/quendal-host-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // mkdtemp creates the directory for its owner only; this opens it for the child that gives up
    // root below.
    chmod(dir_.c_str(), 0755);
  }
  void TearDown() override {
    std::error_code ec;
    // Makes every subdirectory writable again first: a test leaves one at 0555, and without root
    // its entries could not be deleted.
    for (auto& e : fs::recursive_directory_iterator(dir_, ec))
      if (e.is_directory() && !e.is_symlink()) chmod(e.path().c_str(), 0755);
    fs::remove_all(dir_, ec);
  }
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  // Entries of the directory apart from the given ones: leftovers of a replacement.
  std::vector<std::string> EntriesIn(const std::string& dir) const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // The system lists entries in no fixed order; sorting allows a comparison with a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
};

// Replaces target with the bytes of source as a new version.
void ReplaceFrom(const std::string& source, const std::string& target, const platform::ReplaceRules& rules = {}) {
  // Opened before the new version is, so a source that cannot be read ends the run with the target
  // not yet involved.
  platform::InFile in(source);
  platform::NewVersion version;
  version.Open(target, rules);
  version.CopyFrom(in.Descriptor(), 0, in.Size(), in.Name());
  in.Close();
  // The new content counts from here on. A run that ends earlier must leave the old target, which
  // the failure tests below check.
  version.Commit();
}

// Sets the soft file-size limit for one scope; writes beyond it fail with
// EFBIG after a partial write instead of killing the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // The default action of SIGXFSZ ends the process; ignored, the write returns an error that the
    // code under test can handle.
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    // Lowers only the soft limit; the hard one stays, so the destructor may raise it again without
    // privileges.
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    // The limit goes back before the handler, so the low limit is never in force together with the
    // old signal action.
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

// The numbers are the classic DOS and Turbo Pascal run-time errors: 2 file not found, 3 path not
// found, 4 too many open files, 5 access denied, 100 and 101 failed disk reads and writes, 103
// file not open.
TEST(HostErrnoTest, MapsErrnoToDosNumbers) {
  struct Case {
    int err;
    bool writing;
    int dos;
  } cases[] = {
      {ENOENT, false, 2},  {ENOTDIR, false, 3}, {EMFILE, false, 4},  {ENFILE, true, 4},
      {EACCES, true, 5},   {EPERM, true, 5},    {EROFS, true, 5},    {EIO, false, 100},
      {EIO, true, 101},    {ENOSPC, true, 101}, {EBADF, false, 103},
  };
  for (const auto& c : cases) {
    // Puts the system's error text and the direction into a failure message, as the two EIO rows
    // differ in direction alone.
    SCOPED_TRACE(std::string(strerror(c.err)) + (c.writing ? " writing" : " reading"));
    EXPECT_EQ(platform::DosErrorFromErrno(c.err, c.writing), c.dos);
  }
}

// Names written in the DOS manner must work unchanged, so separators are converted while the drive
// prefix and letter case are left alone.
TEST(HostPathTest, BackslashesBecomeSlashesAndDrivesStay) {
  EXPECT_EQ(platform::HostPath("a\\b\\c.ini"), "a/b/c.ini");
  EXPECT_EQ(platform::HostPath("C:\\WIN.INI"), "C:/WIN.INI");
  EXPECT_EQ(platform::HostPath("x/y"), "x/y");
}

TEST_F(HostTest, FailedFileOperationsEndTheRunWithTheDosNumber) {
  WriteText(P("file.txt"), "x");
  fs::create_directory(P("sub"));
  struct Case {
    const char* what;
    // Each case stores its own action, so one loop can check constructors, Create, Write and Read
    // alike.
    std::function<void()> run;
    int code;
    std::string line;
  } cases[] = {
      {"missing file", [&] { platform::InFile in(P("missing.ini")); }, 2,
       "Laufzeitfehler 2 bei open: " + P("missing.ini")},
      {"missing directory", [&] { platform::InFile in(P("nodir/a.ini")); }, 3,
       "Laufzeitfehler 3 bei open: " + P("nodir/a.ini")},
      {"file used as directory", [&] { platform::InFile in(P("file.txt/a.ini")); }, 3,
       "Laufzeitfehler 3 bei open: " + P("file.txt/a.ini")},
      {"directory read as file", [&] { platform::InFile in(P("sub")); }, 5,
       "Laufzeitfehler 5 bei open: " + P("sub")},
      {"directory written as file", [&] { platform::OutFile o; o.Create(P("sub")); }, 5,
       "Laufzeitfehler 5 bei create: " + P("sub")},
      {"create in missing directory", [&] { platform::OutFile o; o.Create(P("nodir\\b.ini")); }, 3,
       "Laufzeitfehler 3 bei create: " + P("nodir/b.ini")},
      {"full device",
       [&] {
         platform::OutFile o;
         // Opening the device works; the failure comes with the first write, as on a full disk.
         o.Create("/dev/full");
         o.Write("abc");
       },
       101, "Laufzeitfehler 101 bei write: /dev/full"},
      {"read of a closed file",
       [&] {
         platform::InFile in;
         char c;
         in.Read(&c, 1);
       },
       103, "Laufzeitfehler 103 bei read: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    // Kept in a variable so that the captured text is collected before the checks, which
    // themselves may print.
    const int code = ExitCodeOf(c.run);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(err, c.line + "\n");
  }
}

TEST_F(HostTest, WriteBeyondWhatTheFileTakesIsAnErrorNotSuccess) {
  const std::string name = P("big.tmp");
  const std::string data(5000, 'x');
  int code;
  {
    FileSizeLimit limit(1000);  // the first write is cut short, the next fails
    platform::OutFile out;
    out.Create(name);
    testing::internal::CaptureStderr();
    // The write loop gets 1000 bytes through and tries again with the remaining 4000; that second
    // attempt fails with EFBIG and must become error 101.
    code = ExitCodeOf([&] { out.Write(data); });
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(code, 101);
  // Shows that the bytes before the limit were written, so the error came from the rest and not
  // from the first attempt.
  EXPECT_EQ(fs::file_size(name), 1000u);
}

TEST_F(HostTest, FilesRoundTripWithSeekAndSize) {
  const std::string name = dir_ + "\\data.bin";
  // The old text is longer than the new 8 bytes; the comparison below would show any of it that
  // survived Create.
  WriteText(P("data.bin"), "old content that must go");
  platform::OutFile out;
  out.Create(name);
  out.Write("abc");
  out.Write(std::string("d\0f", 3));
  out.Write("gh");
  // Asked before Close, so the size has to include what was written so far.
  EXPECT_EQ(out.Size(), 8u);
  out.Close();
  EXPECT_EQ(platform::ReadWholeFile(name), std::string("abcd\0fgh", 8));

  platform::InFile in(name);
  EXPECT_EQ(in.Size(), 8u);
  // Positions count from the start of the file: "abcd", the zero and "f" fill 0 to 5, so 6 is the
  // "g".
  in.Seek(6);
  char buf[16];
  const std::size_t got = in.Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, got), "gh");
  EXPECT_EQ(in.Read(buf, sizeof buf), 0u);
}

TEST_F(HostTest, CopyFromTakesARangeOnTheSameAndOnAnotherFileSystem) {
  // Several copy chunks long; /dev/shm is another file system, where the
  // kernel refuses the copy and the read/write loop takes over.
  std::string data;
  // Grows to at least 300000 bytes, more than the 200000 copied, with numbered lines that reveal a
  // shifted range.
  for (int i = 0; data.size() < 300000; ++i) data += "line " + std::to_string(i) + "\n";
  WriteText(P("source.bin"), data);
  std::vector<std::string> targets = {P("copy.bin")};
  char shm[] = "/dev/shm/quendal-copy-XXXXXX";
  const bool haveShm = fs::is_directory("/dev/shm") && mkdtemp(shm) != nullptr;
  if (haveShm) targets.push_back(std::string(shm) + "/copy.bin");
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    platform::InFile in(P("source.bin"));
    platform::OutFile out;
    out.Create(target);
    out.Write("head|");
    // Offset 7 lies inside the source and not at its start, so the copy has to honour the offset
    // on both file systems.
    out.CopyFrom(in, 7, 200000);
    out.Write("|");
    out.CopyFrom(in, data.size() - 10, 10);
    out.Close();
    // The source's own position stays where it was.
    char first[4];
    // The copies name their own offsets, so a plain read still begins at byte 0.
    ASSERT_EQ(in.Read(first, sizeof first), 4u);
    EXPECT_EQ(std::string(first, 4), "line");
    EXPECT_EQ(ReadText(target), "head|" + data.substr(7, 200000) + "|" + data.substr(data.size() - 10));
  }
  if (haveShm) fs::remove_all(shm);
}

TEST_F(HostTest, CreateExclusiveNeverTakesAnExistingNameOrLink) {
  platform::OutFile out;
  ASSERT_TRUE(out.CreateExclusive(P("work.tmp")));
  out.Write("w");
  out.Close();
  EXPECT_EQ(ModeOf(P("work.tmp")), 0600u);

  // The same object is used again after Close; the refusal must leave the existing file and its
  // single byte as they are.
  EXPECT_FALSE(out.CreateExclusive(P("work.tmp")));
  EXPECT_EQ(ReadText(P("work.tmp")), "w");

  // A link planted at the name must not lead the write elsewhere.
  ASSERT_EQ(symlink(P("victim").c_str(), P("planted.tmp").c_str()), 0);
  // The name is taken by the link itself, even though the file it points to does not exist.
  EXPECT_FALSE(out.CreateExclusive(P("planted.tmp")));
  EXPECT_FALSE(fs::exists(P("victim")));
}

TEST_F(HostTest, ReplaceKeepsPermissionBitsAndLeavesNoWorkFile) {
  WriteText(P("new.tmp"), "new content\r\n");
  WriteText(P("app.ini"), "old\r\n");
  // 0604 is a mode no default would produce, so finding it afterwards means that it was carried
  // over from the old file.
  chmod(P("app.ini").c_str(), 0604);
  ReplaceFrom(P("new.tmp"), P("app.ini"));
  EXPECT_EQ(ReadText(P("app.ini")), "new content\r\n");
  EXPECT_EQ(ModeOf(P("app.ini")), 0604u);
  // Just the two files the test made may remain; the work file has to be gone or to have become
  // the target.
  EXPECT_EQ(EntriesIn(dir_), (std::vector<std::string>{"app.ini", "new.tmp"}));
}

TEST_F(HostTest, ReplaceThroughSymbolicLinkWritesItsTarget) {
  fs::create_directory(P("real"));
  fs::create_directory(P("links"));
  WriteText(P("real/app.ini"), "old\n");
  chmod(P("real/app.ini").c_str(), 0640);
  // The link text is relative to the directory links, not to the current directory, so the
  // replacement has to resolve it from there.
  ASSERT_EQ(symlink("../real/app.ini", P("links/app.ini").c_str()), 0);
  WriteText(P("new.tmp"), "new\n");

  ReplaceFrom(P("new.tmp"), dir_ + "\\links\\app.ini");

  EXPECT_TRUE(fs::is_symlink(P("links/app.ini")));
  // The link must remain as it was, with the same relative text. A rename onto the link's own name
  // would have turned it into a regular file.
  EXPECT_EQ(fs::read_symlink(P("links/app.ini")), "../real/app.ini");
  EXPECT_EQ(ReadText(P("real/app.ini")), "new\n");
  EXPECT_EQ(ModeOf(P("real/app.ini")), 0640u);
  // Both directories are listed, because a work file could be left beside the link or beside the
  // real file.
  EXPECT_EQ(EntriesIn(P("real")), std::vector<std::string>{"app.ini"});
  EXPECT_EQ(EntriesIn(P("links")), std::vector<std::string>{"app.ini"});
}

// The three sources fail with different numbers: no such file, no such directory, and a directory
// where a file is expected. In each case the old content and the listing must stay unchanged.
TEST_F(HostTest, ReplaceLeavesTargetIntactWhenTheSourceCannotBeRead) {
  fs::create_directory(P("sub"));
  WriteText(P("app.ini"), "keep me\n");
  struct Case {
    std::string source;
    int code;
  } cases[] = {{P("missing.tmp"), 2}, {P("nodir/x.tmp"), 3}, {P("sub"), 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitCodeOf([&] { ReplaceFrom(c.source, P("app.ini")); }), c.code);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadText(P("app.ini")), "keep me\n");
    EXPECT_EQ(EntriesIn(dir_), (std::vector<std::string>{"app.ini", "sub"}));
  }
}

// The limit of 1000 bytes stops the copy of 5000 part of the way. The run ends with a write error,
// the target keeps its text, and the unfinished work file is cleaned up although the function was
// left by an exception.
TEST_F(HostTest, ReplaceThatCannotWriteTheNewFileLeavesTargetIntact) {
  WriteText(P("new.tmp"), std::string(5000, 'n'));
  WriteText(P("app.ini"), "keep me\n");
  int code;
  {
    FileSizeLimit limit(1000);
    testing::internal::CaptureStderr();
    code = ExitCodeOf([&] { ReplaceFrom(P("new.tmp"), P("app.ini")); });
    testing::internal::GetCapturedStderr();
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
  // A link count of 1 means that the file is known under this name alone, so no work name still
  // refers to the same data.
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_EQ(EntriesIn(dir_), (std::vector<std::string>{"app.ini", "new.tmp"}));
}

// A copy of a private file must not become readable through the wider permissions of the file it
// replaces: the target had 0644 and ends with the 0600 of the source.
TEST_F(HostTest, CopyTakesTheSourcePermissionsAlsoOverAnOpenerTarget) {
  WriteText(P("secret.ini"), "key=geheim\n");
  chmod(P("secret.ini").c_str(), 0600);
  WriteText(P("secret.BAK"), "an old copy\n");
  chmod(P("secret.BAK").c_str(), 0644);
  platform::ReplaceRules rules;
  // Takes the permissions from this file instead of from the target being replaced.
  rules.metadataFrom = P("secret.ini");
  ReplaceFrom(P("secret.ini"), P("secret.BAK"), rules);
  EXPECT_EQ(ReadText(P("secret.BAK")), "key=geheim\n");
  EXPECT_EQ(ModeOf(P("secret.BAK")), 0600u);

  // The target does not exist yet, so there is no old mode to fall back on, and the result must
  // still be 0600.
  ReplaceFrom(P("secret.ini"), P("fresh.BAK"), rules);
  EXPECT_EQ(ModeOf(P("fresh.BAK")), 0600u);
}

// The directory refuses new files but the file itself is writable: the bytes
// go over the file in place and a longer old content leaves no tail. Root
// may write any directory, so the child gives up its privileges first.
TEST_F(HostTest, ReplaceInReadOnlyDirectoryCopiesOverTheFile) {
  fs::create_directory(P("ro"));
  fs::create_directory(P("work"));
  // The child runs under another user and needs to create its work file here.
  chmod(P("work").c_str(), 0777);
  // Work-file names taken by somebody's file and by a planted link are passed over.
  WriteText(P("work/taken.tmp"), "foreign");
  ASSERT_EQ(symlink(P("victim").c_str(), P("work/link.tmp").c_str()), 0);
  const std::string target = P("ro/app.ini");
  WriteText(target, "old content that is longer\n");
  // Writable for everybody, since the child has to write the file itself while its directory
  // refuses new entries.
  chmod(target.c_str(), 0666);
  WriteText(P("new.tmp"), "short\n");
  chmod(P("new.tmp").c_str(), 0644);
  // Comes last, because app.ini could not be created in the directory afterwards.
  chmod(P("ro").c_str(), 0555);
  struct stat before {};
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  const std::vector<std::string> workNames = {"work/taken.tmp", "work/link.tmp", "work/free.tmp"};

  // The block runs in a child process, so the privileges it gives up are not lost to the other
  // tests. The group is changed before the user, because after setuid the right to change it is
  // gone. Failures leave by exit code: 90 for the privileges, otherwise the run-time error number.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        try {
          platform::ReplaceRules rules;
          int drawn = 0;
          // Hands out the names in turn. The first two are taken, so the third, free.tmp, is the
          // one that can be used; the modulo starts over if more are asked for.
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
  // The same inode shows that the file was written over in place and not exchanged for another
  // one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The old text had 27 bytes and the new one has 6, so the file must also have been shortened.
  EXPECT_EQ(ReadText(target), "short\n");
  EXPECT_EQ(ModeOf(target), 0666u);
  EXPECT_EQ(EntriesIn(P("ro")), std::vector<std::string>{"app.ini"});
  // free.tmp was removed after use, and the two names that were already there are still there.
  EXPECT_EQ(EntriesIn(P("work")), (std::vector<std::string>{"link.tmp", "taken.tmp"}));
  EXPECT_EQ(ReadText(P("work/taken.tmp")), "foreign");
  EXPECT_FALSE(fs::exists(P("victim")));
}

TEST_F(HostTest, PathExistsMatchesLikeTheShellGlobWithHiddenFiles) {
  WriteText(P("a.ini"), "");
  WriteText(P(".hidden"), "");
  WriteText(P("b[1].txt"), "");
  fs::create_directory(P("sub"));
  fs::create_directory(P("empty"));
  // The target "gone" is never created; the name is expected to exist all the same, because the
  // link itself is an entry of the directory.
  ASSERT_EQ(symlink(P("gone").c_str(), P("dangling").c_str()), 0);
  struct Case {
    std::string name;
    bool exists;
  } cases[] = {
      {P("a.ini"), true},       {P("*.ini"), true},       {P("?.ini"), true},
      {P("??.ini"), false},     {P("A.INI"), false},      {P(".hid*"), true},
      {P("*hidden"), true},     {P("?hidden"), true},     {P("sub"), true},
      {P("s?b"), true},         {P("missing*"), false},   {P("b[1].txt"), true},
      {P("b[1]*"), true},       {P("empty/*"), false},    {dir_ + "\\a.ini", true},
      {dir_ + "\\*.ini", true}, {P("dangling"), true},    {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::PathExists(c.name), c.exists);
  }
}

TEST_F(HostTest, AttributesShowReadOnlyHiddenAndDirectory) {
  WriteText(P("rw.ini"), "");
  WriteText(P("ro.ini"), "");
  chmod(P("ro.ini").c_str(), 0444);
  WriteText(P(".dot.ini"), "");
  fs::create_directory(P("sub"));
  struct Case {
    std::string name;
    std::uint16_t attr;
  } cases[] = {
      {P("rw.ini"), 0},           {P("ro.ini"), 0x01},   {dir_ + "\\ro.ini", 0x01},
      {P(".dot.ini"), 0x02},      {P("sub"), 0x10},      {P("missing"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bits are tested one at a time, and a backslash in the name must not change the answer.
    // Zero stands for both an ordinary file and a missing one.
    EXPECT_EQ(platform::Attributes(c.name), c.attr);
  }
}

TEST_F(HostTest, SizesAndRemoval) {
  WriteText(P("five"), "12345");
  EXPECT_EQ(platform::FileSize(P("five")), 5);
  EXPECT_EQ(platform::FileSize(P("missing")), -1);
  // The trailing backslash is part of the test: a directory name written that way must still be
  // recognised.
  EXPECT_TRUE(platform::IsDirectory(dir_ + "\\"));
  EXPECT_FALSE(platform::IsDirectory(P("five")));
  EXPECT_TRUE(platform::RemoveFile(P("five")));
  EXPECT_FALSE(platform::RemoveFile(P("five")));
  EXPECT_FALSE(fs::exists(P("five")));
}

TEST_F(HostTest, FreeBytesHereIsMeasuredAndCapped) {
  const fs::path old = fs::current_path();
  fs::current_path(dir_);
  const std::int64_t free = platform::FreeBytesHere();
  // Goes back before the checks, because the fixture deletes the directory at the end and the
  // process must not be left in it.
  fs::current_path(old);
  EXPECT_GE(free, 0);
  EXPECT_LE(free, 2147483647);
}

TEST(HostEnvironmentTest, ExactNamesAndTheWholeBlock) {
  // The value holds a space and a second equals sign, so just the first equals sign may separate
  // name and value.
  setenv("QUENDAL_TEST_VAR", "a b=c", 1);
  EXPECT_EQ(platform::GetEnv("QUENDAL_TEST_VAR"), "a b=c");
  EXPECT_EQ(platform::GetEnv("quendal_test_var"), "");
  const auto env = platform::Environment();
  EXPECT_NE(std::find(env.begin(), env.end(), "QUENDAL_TEST_VAR=a b=c"), env.end());
  unsetenv("QUENDAL_TEST_VAR");
  // An unset variable reads as an empty string, the same result as for the name in the wrong case.
  EXPECT_EQ(platform::GetEnv("QUENDAL_TEST_VAR"), "");
}

TEST(HostProcessTest, SelfPathIsThisExecutable) {
  const std::string self = platform::SelfPath();
  ASSERT_FALSE(self.empty());
  // The path must be absolute, so it stays valid when the current directory changes.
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
  // The second may turn over while Now runs, so any second from before to after is accepted; often
  // that is a single one.
  for (time_t t = before; t <= after; ++t) {
    tm lt;
    localtime_r(&t, &lt);
    // The C structure counts years from 1900 and months from 0, while Now gives calendar numbers;
    // the weekday is the same in both, with Sunday as 0.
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
  EXPECT_GE(waited, 0.05);
  // Sleeping may take longer than asked on a busy machine, so the upper bound is wide while the
  // lower one is exact.
  EXPECT_LT(waited, 5.0);
}

TEST(HostRandomTest, DrawsDiffer) {
  const std::uint32_t first = platform::RandomNumber();
  bool differs = false;
  // One equal draw could be chance, so up to ten more are made and the loop stops at the first
  // that differs.
  for (int i = 0; i < 10 && !differs; ++i) differs = platform::RandomNumber() != first;
  EXPECT_TRUE(differs);
}

TEST(HostProcessTest, RaiseFileLimitLiftsTheSoftLimit) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // Without privileges the soft limit cannot go above the hard one, so 255 would be out of reach
  // here.
  if (old.rlim_max != RLIM_INFINITY && old.rlim_max < 255) GTEST_SKIP() << "hard limit below 255";
  rlimit low = old;
  // Starts well below 255, so the result has to come from the call and not from the limit found at
  // the start.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  platform::RaiseFileLimit(255);
  rlimit now{};
  getrlimit(RLIMIT_NOFILE, &now);
  // Restored before the check. The value to be tested was read into now first.
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_GE(now.rlim_cur, 255u);
}

// Zero is reserved for success. The shell's own status comes back unchanged, as with 3, while a
// shell that kills itself and an interpreter that does not exist both have to give something other
// than 0.
TEST_F(HostTest, RunInterpreterGivesTheStatusAndNonZeroOnFailure) {
  const std::string sh = "/bin/sh";
  ASSERT_TRUE(platform::IsExecutableFile(sh));
  // The single quotes keep the path one word for the shell.
  EXPECT_EQ(platform::RunInterpreter(sh, "echo ran > '" + P("out") + "'"), 0);
  EXPECT_EQ(ReadText(P("out")), "ran\n");
  EXPECT_EQ(platform::RunInterpreter(sh, "exit 3"), 3);
  EXPECT_NE(platform::RunInterpreter(sh, "kill -9 $$"), 0);
  EXPECT_NE(platform::RunInterpreter(P("no-such-shell"), "exit 0"), 0);
}

TEST_F(HostTest, FindExecutableSearchesPathOnlyNeverTheCurrentDirectory) {
  fs::create_directory(P("bin"));
  WriteText(P("bin/tool"), "#!/bin/sh\n");
  chmod(P("bin/tool").c_str(), 0755);
  WriteText(P("bin/plain"), "");
  chmod(P("bin/plain").c_str(), 0644);
  // Executable and in the current directory, so it would be found if an empty, "." or relative
  // PATH entry were followed.
  WriteText(P("here"), "#!/bin/sh\n");
  chmod(P("here").c_str(), 0755);

  const std::string oldPath = platform::GetEnv("PATH");
  const fs::path oldCwd = fs::current_path();
  fs::current_path(dir_);
  // The empty entries and "." stand for the current directory and "bin" is relative to it; just
  // the last entry is absolute. The tool lies in both bin entries, which name the same directory,
  // so the full path in the result tells which was used.
  setenv("PATH", ("::.:bin:" + P("bin")).c_str(), 1);
  const std::string tool = platform::FindExecutableInPath("tool");
  const std::string plain = platform::FindExecutableInPath("plain");
  const std::string here = platform::FindExecutableInPath("here");
  setenv("PATH", oldPath.c_str(), 1);
  fs::current_path(oldCwd);

  EXPECT_EQ(tool, P("bin/tool"));
  // The file plain lies in the right directory but lacks the execute permission, and is therefore
  // not a match.
  EXPECT_EQ(plain, "");
  EXPECT_EQ(here, "");
}

TEST_F(HostTest, PrinterFileIsAppendedAndFailuresAreWriteErrors) {
  const std::string oldLpt = platform::GetEnv("QUENDAL_LPT1");
  setenv("QUENDAL_LPT1", P("lpt1.txt").c_str(), 1);
  platform::PrintToLpt1("page 1\n");
  // The second call must add to the file and not start it again.
  platform::PrintToLpt1("page 2\n");
  EXPECT_EQ(ReadText(P("lpt1.txt")), "page 1\npage 2\n");

  // One target opens and refuses the data, the other cannot be opened at all. Both count as a
  // failed write with number 101, although opening a file in a missing directory gives 3
  // elsewhere.
  for (const std::string& bad : {std::string("/dev/full"), P("nodir/lpt1.txt")}) {
    SCOPED_TRACE(bad);
    setenv("QUENDAL_LPT1", bad.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ExitCodeOf([] { platform::PrintToLpt1("x"); }), 101);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Laufzeitfehler 101 bei print: " + bad + "\n");
  }
  // GetEnv returned an empty string if the variable was not set, so in that case it is removed
  // instead of being left behind empty.
  if (oldLpt.empty())
    unsetenv("QUENDAL_LPT1");
  else
    setenv("QUENDAL_LPT1", oldLpt.c_str(), 1);
}

}  // namespace
