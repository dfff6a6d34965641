// The per-file locks, on Linux: flock on a descriptor of the file itself.
#include "platform/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>

#include "platform/errors.h"
#include "platform/fdio.h"
#include "platform/files.h"
#include "platform/process.h"

namespace platform {

using namespace fdio;

namespace {

// The locks this process holds, by file identity, with their descriptors.
struct HeldLock {
  int fd = -1;
  int count = 0;
  bool exclusive = false;
};
std::map<std::pair<dev_t, ino_t>, HeldLock>& HeldLocks() {
  static std::map<std::pair<dev_t, ino_t>, HeldLock> held;
  return held;
}

// flock that gives notice once the wait passes a second.
void LockWaiting(int fd, bool exclusive, const std::function<void()>& onWait) {
  const int mode = exclusive ? LOCK_EX : LOCK_SH;
  const double start = MonotonicSeconds();
  while (RetryOnInterrupt([&] { return flock(fd, mode | LOCK_NB); }) != 0) {
    if (errno != EWOULDBLOCK) return;   // no locks here (some network file systems)
    if (MonotonicSeconds() - start >= 1.0) {
      if (onWait) onWait();
      RetryOnInterrupt([&] { return flock(fd, mode); });
      return;
    }
    SleepMilliseconds(10);
  }
}

}  // namespace

// ---- FileLock ----

FileLock::FileLock(FileLock&& other) noexcept : dev_(other.dev_), ino_(other.ino_), held_(other.held_) {
  other.held_ = false;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    dev_ = other.dev_;
    ino_ = other.ino_;
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

void FileLock::AcquireDescriptor(int fd, const std::string& name, const std::function<void()>& onWait) {
  AcquireDescriptorAs(fd, name, true, onWait);
}

void FileLock::AcquireShared(int fd, const std::string& name) { AcquireDescriptorAs(fd, name, false, {}); }

void FileLock::AcquireDescriptorAs(int fd, const std::string& name, bool exclusive,
                                   const std::function<void()>& onWait) {
  Release();
  struct stat st;
  if (fstat(fd, &st) != 0) RunTimeError(DosErrorFromErrno(errno, false), "lock", name);
  auto& held = HeldLocks();
  const auto key = std::make_pair(st.st_dev, st.st_ino);
  auto it = held.find(key);
  if (it == held.end()) {
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) RunTimeError(DosErrorFromErrno(errno, false), "lock", name);
    LockWaiting(own, exclusive, onWait);
    it = held.emplace(key, HeldLock{own, 0, exclusive}).first;
  } else if (exclusive && !it->second.exclusive) {
    // A reader of this run that goes on to change the file.
    LockWaiting(it->second.fd, true, onWait);
    it->second.exclusive = true;
  }
  ++it->second.count;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  held_ = true;
}

void FileLock::Acquire(std::string_view name, const std::function<void()>& onWait) {
  Release();
  const std::string path = ResolveForWriting(HostPath(name));
  bool noticeGiven = false;
  const std::function<void()> once = [&] {
    if (!noticeGiven && onWait) onWait();
    noticeGiven = true;
  };
  for (;;) {
    // O_NONBLOCK: a FIFO at the name must not hang the run here.
    int fd = OpenRetrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno == EACCES) fd = OpenRetrying(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    const bool onDirectory = fd < 0;
    if (onDirectory) fd = OpenRetrying(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;   // nothing here can be locked; the operation itself will report
    FdCloser closer{fd};
    AcquireDescriptor(fd, path, once);
    // Another run may have put a new file at the name while we waited.
    struct stat now;
    const bool present = stat(path.c_str(), &now) == 0;
    if (onDirectory ? !present : (present && now.st_dev == dev_ && now.st_ino == ino_)) return;
    Release();
  }
}

void FileLock::Release() {
  if (!held_) return;
  held_ = false;
  auto& held = HeldLocks();
  auto it = held.find(std::make_pair(dev_, ino_));
  if (it == held.end()) return;
  if (--it->second.count > 0) return;
  RetryOnInterrupt([&] { return flock(it->second.fd, LOCK_UN); });
  close(it->second.fd);
  held.erase(it);
}

}  // namespace platform
