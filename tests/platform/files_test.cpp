// The host's files against the real file system: error numbers of failed
// file operations, checked writes, exclusive work files, glob-based
// existence, attributes, sizes, free space and mapped pieces of a file
// that shrinks while they are read.
#include "platform/files.h"
#include "platform/newversion.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_fixture.h"

namespace {

using namespace hosttest;

// Exercises the host's file functions on real files and compares results, file contents and error
// texts. Most tests take a fresh directory from the HostTest fixture; the two that just convert
// values need none. A failed operation leaves as a ProgramExit, which ExitCodeOf turns into a
// number while the message is caught from stderr. The last test shortens a file while it is being
// read, with gCutTo carrying the new length to a hook that runs during the visit.
TEST(HostErrnoTest, MapsErrnoToDosNumbers) {
  struct Case {
    int err;
    // Tells apart errors that have a reading and a writing number: EIO is 100 when reading and 101
    // when writing.
    bool writing;
    int dos;
  } cases[] = {
      {ENOENT, false, 2},  {ENOTDIR, false, 3}, {EMFILE, false, 4},  {ENFILE, true, 4},
      {EACCES, true, 5},   {EPERM, true, 5},    {EROFS, true, 5},    {EIO, false, 100},
      {EIO, true, 101},    {ENOSPC, true, 101}, {EBADF, false, 103},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strerror(c.err)) + (c.writing ? " writing" : " reading"));
    EXPECT_EQ(platform::DosErrorFromErrno(c.err, c.writing), c.dos);
  }
}

// Just the separators change: the drive letter and the upper case stay, and a name that already
// has slashes comes back as it was.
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
         o.Create("/dev/full");
         o.Write("abc");
       },
       101, "Laufzeitfehler 101 bei write: /dev/full"},
      {"new version in a missing directory names the file", [&] {
         platform::NewVersion v;
         v.Open(P("nodir/c.ini"), {});
       },
       3, "Laufzeitfehler 3 bei create: " + P("nodir/c.ini")},
      {"record to a full device",
       [&] {
         platform::RecordStream log;
         log.Open("/dev/full");
         log.Write("record\n");
       },
       101, "Laufzeitfehler 101 bei write: /dev/full"},
      {"record stream onto a FIFO without a reader",
       [&] {
         mkfifo(P("fifo").c_str(), 0600);
         platform::RecordStream log;
         log.Open(P("fifo"));
       },
       101, "Laufzeitfehler 101 bei open: " + P("fifo")},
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
    std::string err;
    const int code = ExitCodeOf(c.run, &err);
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
    code = ExitCodeOf([&] { out.Write(data); });
  }
  EXPECT_EQ(code, 101);
  EXPECT_EQ(fs::file_size(name), 1000u);
}

TEST_F(HostTest, FilesRoundTripWithSeekAndSize) {
  // The same file as P("data.bin"), named with a backslash, so each call that takes this name has
  // to convert it.
  const std::string name = dir_ + "\\data.bin";
  // Longer than the 8 bytes written below, so a Create that did not empty the file would leave a
  // tail.
  WriteText(P("data.bin"), "old content that must go");
  platform::OutFile out;
  out.Create(name);
  out.Write("abc");
  // A zero byte in the middle shows that lengths are counted and not taken from a terminator: 3 +
  // 3 + 2 = 8.
  out.Write(std::string("d\0f", 3));
  out.Write("gh");
  EXPECT_EQ(out.Size(), 8u);
  out.Close();
  EXPECT_EQ(platform::ReadWholeFile(name), std::string("abcd\0fgh", 8));

  platform::InFile in(name);
  EXPECT_EQ(in.Size(), 8u);
  in.Seek(6);
  char buf[16];
  // Two bytes remain after position 6, so the read returns 2 of the 16 asked for. The next read
  // gives 0, which means the end and is no error.
  const std::size_t got = in.Read(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, got), "gh");
  EXPECT_EQ(in.Read(buf, sizeof buf), 0u);
}

TEST_F(HostTest, CopyFromTakesARangeOnTheSameAndOnAnotherFileSystem) {
  // Several copy chunks long; /dev/shm is another file system, where the
  // kernel refuses the copy and the read/write loop takes over.
  std::string data;
  for (int i = 0; data.size() < 300000; ++i) data += "line " + std::to_string(i) + "\n";
  WriteText(P("source.bin"), data);
  std::vector<std::string> targets = {P("copy.bin")};
  std::optional<testworld::ScratchDir> shm;
  if (access("/dev/shm", W_OK) == 0) targets.push_back(shm.emplace("/dev/shm") / "copy.bin");
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    platform::InFile in(P("source.bin"));
    platform::OutFile out;
    out.Create(target);
    out.Write("head|");
    out.CopyFrom(in, 7, 200000);
    out.Write("|");
    out.CopyFrom(in, data.size() - 10, 10);
    out.Close();
    // The source's own position stays where it was.
    char first[4];
    ASSERT_EQ(in.Read(first, sizeof first), 4u);
    EXPECT_EQ(std::string(first, 4), "line");
    EXPECT_EQ(ReadText(target), "head|" + data.substr(7, 200000) + "|" + data.substr(data.size() - 10));
  }
}

TEST_F(HostTest, CreateExclusiveNeverTakesAnExistingNameOrLink) {
  platform::OutFile out;
  ASSERT_TRUE(out.CreateExclusive(P("work.tmp")));
  out.Write("w");
  out.Close();
  // A new work file is open to its owner alone.
  EXPECT_EQ(ModeOf(P("work.tmp")), 0600u);

  EXPECT_FALSE(out.CreateExclusive(P("work.tmp")));
  EXPECT_EQ(ReadText(P("work.tmp")), "w");

  // A link planted at the name must not lead the write elsewhere.
  ASSERT_EQ(symlink(P("victim").c_str(), P("planted.tmp").c_str()), 0);
  EXPECT_FALSE(out.CreateExclusive(P("planted.tmp")));
  EXPECT_FALSE(fs::exists(P("victim")));
}


// Where the file system offers no unnamed file, the work file is made under a
// fresh name (never one that is taken) and that name removed at once.
TEST_F(HostTest, UnnamedWorkFileLeavesNoNameEitherWay) {
  WriteText(P("W1.WRK"), "somebody's");
  for (const bool offered : {true, false}) {
    SCOPED_TRACE(offered ? "unnamed files offered" : "none offered");
    platform::SetUnnamedFilesForTests(offered);
    int drawn = 0;
    platform::OutFile work;
    work.CreateUnnamed(dir_, [&] { return P("W" + std::to_string(++drawn) + ".WRK"); }, dir_);
    platform::SetUnnamedFilesForTests(true);
    work.Write("state");
    EXPECT_EQ(drawn, offered ? 0 : 2);
    EXPECT_EQ(EntriesIn(dir_), std::vector<std::string>{"W1.WRK"});
    EXPECT_EQ(ReadText(P("W1.WRK")), "somebody's");
    EXPECT_EQ(ReadText(work.ReadablePath()), "state");
    struct stat st {};
    ASSERT_EQ(stat(work.ReadablePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

// Unlike in a shell, * and ? also match a leading dot, and brackets are plain characters: "b[1]*"
// finds "b[1].txt". Case counts, an empty directory matches nothing, and a link counts even when
// its target is gone.
TEST_F(HostTest, PathExistsMatchesLikeTheShellGlobWithHiddenFiles) {
  WriteText(P("a.ini"), "");
  WriteText(P(".hidden"), "");
  WriteText(P("b[1].txt"), "");
  fs::create_directory(P("sub"));
  fs::create_directory(P("empty"));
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

// Bit 0x01 is read-only, 0x02 hidden, which here means a leading dot, and 0x10 a directory. A
// missing file gives 0 just like an ordinary one, so 0 does not show that a file exists.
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
    EXPECT_EQ(platform::Attributes(c.name), c.attr);
  }
}

// A missing file has size -1, which keeps it apart from an empty one, and a second removal of the
// same name reports false.
TEST_F(HostTest, SizesAndRemoval) {
  WriteText(P("five"), "12345");
  EXPECT_EQ(platform::FileSize(P("five")), 5);
  EXPECT_EQ(platform::FileSize(P("missing")), -1);
  EXPECT_TRUE(platform::IsDirectory(dir_ + "\\"));
  EXPECT_FALSE(platform::IsDirectory(P("five")));
  EXPECT_TRUE(platform::RemoveFile(P("five")));
  EXPECT_FALSE(platform::RemoveFile(P("five")));
  EXPECT_FALSE(fs::exists(P("five")));
}

TEST_F(HostTest, FreeBytesHereIsMeasuredAndCapped) {
  const fs::path old = fs::current_path();
  // The function takes no path and measures the current directory, so the test moves there and
  // returns before TearDown deletes it.
  fs::current_path(dir_);
  const std::int64_t free = platform::FreeBytesHere();
  fs::current_path(old);
  EXPECT_GE(free, 0);
  // The upper bound is the largest signed 32-bit number.
  EXPECT_LE(free, 2147483647);
}

// The hook receives just the file name, so the length to cut to is passed through this global. It
// must be set before the visit starts.
std::uint64_t gCutTo = 0;
void CutFile(const std::string& name) { ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(gCutTo)), 0); }

TEST_F(HostTest, MappedPieceOfAFileShortenedMeanwhileReadsAsZerosAndSaysSo) {
  const std::size_t page = platform::MappingGranularity();
  std::string data;
  // A little over four pages, so the cases can start and cut at page borders and the last page is
  // only partly filled.
  for (int i = 0; data.size() < 4 * page + 100; ++i) data += "line " + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::uint64_t offset;
    std::uint64_t cutTo;   // 0: the file stays whole
    platform::MappedVisit result;
  };
  for (const Case& c : {Case{"whole file", 0, 0, platform::MappedVisit::kDone},
                        Case{"piece from the second page", page, 0, platform::MappedVisit::kDone},
                        Case{"cut after a page and a bit", 0, page + 10, platform::MappedVisit::kShortened},
                        Case{"cut before the piece", 2 * page, page, platform::MappedVisit::kShortened}}) {
    SCOPED_TRACE(c.what);
    // Written anew for every case, because the case before may have cut it.
    WriteText(P("data.bin"), data);
    platform::InFile in(P("data.bin"));
    gCutTo = c.cutTo;
    platform::SetMappedVisitHookForTests(c.cutTo > 0 ? CutFile : nullptr);
    std::string seen;
    const std::size_t length = data.size() - c.offset;
    const auto result = platform::VisitMapped(in, c.offset, length, [&](const char* p, std::size_t n) {
      seen.assign(p, n);   // touches every page
    });
    // Removed before the assertions, so a failed one cannot leave the hook active for later tests.
    platform::SetMappedVisitHookForTests(nullptr);
    EXPECT_EQ(result, c.result);
    // The visitor sees the full length even when the file was shortened; what is gone is filled
    // with zeros.
    ASSERT_EQ(seen.size(), length);
    if (c.cutTo == 0) {
      EXPECT_EQ(seen, data.substr(c.offset));
      continue;
    }
    // What still lies in the file reads as it is; no byte reads as something else.
    const std::size_t kept = c.cutTo > c.offset ? c.cutTo - c.offset : 0;
    EXPECT_EQ(seen.substr(0, kept), data.substr(c.offset, kept));
    EXPECT_EQ(seen.find_first_not_of('\0', kept), std::string::npos);
  }
  // The bus error of an access elsewhere still ends the process while a piece
  // is guarded (under the sanitizers, their report ends it).
  WriteText(P("other.bin"), data);
  EXPECT_EXIT(
      {
        platform::InFile guarded(P("data.bin"));
        platform::InFile other(P("other.bin"));
        void* foreign = mmap(nullptr, data.size(), PROT_READ, MAP_PRIVATE, other.Descriptor(), 0);
        if (foreign == MAP_FAILED || truncate(P("other.bin").c_str(), 0) != 0) _exit(90);
        platform::VisitMapped(guarded, 0, data.size(), [&](const char*, std::size_t) {
          // The mapped file is now empty, so touching its third page raises SIGBUS; volatile keeps
          // the read from being dropped. Exit codes 90 to 93 tell a failed setup, a read that came
          // back, and a visit that never got this far apart from the expected death.
          _exit(static_cast<volatile const char*>(foreign)[2 * page] == 'x' ? 91 : 92);
        });
        _exit(93);
      },
      [](int status) { return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS : WEXITSTATUS(status) == 1; }, "");
}

}  // namespace
