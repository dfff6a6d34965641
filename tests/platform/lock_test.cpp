// The per-file locks and the append of whole records, between real processes:
// a lock is taken again on the new file when the name was replaced while a
// run waited, locks nest within one process, and a record that does not fit
// is taken back without touching the records before it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/filelock.h"
#include "platform/newversion.h"
#include "platform/host_fixture.h"

namespace {


class LockTest : public hosttest::HostTest {
 protected:
  static void Write(const std::string& path, const std::string& text) { hosttest::WriteText(path, text); }
  static std::string Read(const std::string& path) { return hosttest::ReadText(path); }
  // Whether another open of the file could lock it now.
  static bool Free(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
  }
};

TEST_F(LockTest, LocksNestWithinOneProcess) {
  Write(P("app.ini"), "x");
  platform::FileLock outer, inner;
  outer.Acquire(P("app.ini"));
  inner.Acquire(dir_ + "\\app.ini");   // the same file by another spelling: no wait for itself
  EXPECT_FALSE(Free(P("app.ini")));
  inner.Release();
  EXPECT_FALSE(Free(P("app.ini"))) << "the outer lock still holds";
  outer.Release();
  EXPECT_TRUE(Free(P("app.ini")));
}

TEST_F(LockTest, WaiterTakesTheLockAgainOnTheFileThatReplacedTheName) {
  Write(P("app.ini"), "old");
  // Another run's lock: a child would inherit a FileLock of this process as its own.
  const int held = open(P("app.ini").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(held);   // the lock belongs to the parent alone
    close(ready[0]);
    bool noticed = false;
    ssize_t ignored = write(ready[1], "r", 1);
    (void)ignored;
    platform::FileLock lock;
    lock.Acquire(P("app.ini"), [&] { noticed = true; });
    // Held on the file that stands at the name now, not on the replaced one.
    const bool onNewFile = !Free(P("app.ini")) && Read(P("app.ini")) == "new";
    _exit(onNewFile && noticed ? 0 : 1);
  }
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  // Past the second after which the waiter gives notice.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  platform::NewVersion version;
  version.Open(P("app.ini"));
  version.Write("new");
  version.Commit();
  close(held);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(LockTest, RecordThatDoesNotFitIsTakenBackWhole) {
  Write(P("run.log"), "first\n");
  platform::AppendRecord(P("run.log"), "second\n", "created\n", "\n");
  // A last line without its line end is closed first.
  Write(P("open.log"), "half");
  platform::AppendRecord(P("open.log"), "next\r\n", "created\r\n", "\r\n");
  platform::AppendRecord(P("new.log"), "entry\n", "created\n", "\n");
  EXPECT_EQ(Read(P("run.log")), "first\nsecond\n");
  EXPECT_EQ(Read(P("open.log")), "half\r\nnext\r\n");
  EXPECT_EQ(Read(P("new.log")), "created\nentry\n");

  // The file-size limit lets part of the record through; all of it goes again.
  const std::string before = Read(P("run.log"));
  int code = -1;
  {
    hosttest::FileSizeLimit limit(before.size() + 3);
    code = hosttest::ExitCodeOf([&] { platform::AppendRecord(P("run.log"), "a record longer than three bytes\n"); });
  }
  EXPECT_EQ(code, platform::kDiskWriteError);
  EXPECT_EQ(Read(P("run.log")), before);
  EXPECT_TRUE(Free(P("run.log"))) << "a failed append leaves no lock behind";
}

}  // namespace
