// The lock that lets runs side by side take turns on a file.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// An exclusive lock (flock) on a file, held from before the file is read
// until its new version is in place. No lock file exists that a killed run
// could leave behind. When the name has been given to a new file while this
// run waited, the lock is taken again on that file; while the name leads to
// no file, its directory stands in. Locks taken twice in one process count
// up instead of waiting for themselves.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits for the lock; `onWait` is called once when the wait passes a second.
  void Acquire(std::string_view name, const std::function<void()>& onWait = {});
  // Locks the file behind an open descriptor (the append of a record).
  void AcquireDescriptor(int fd, const std::string& name, const std::function<void()>& onWait = {});
  // Shared, for a run that only reads the file behind fd: writers wait for
  // it, other readers do not. Within the run it counts up with any other lock
  // on the file; an exclusive one taken meanwhile stays exclusive.
  void AcquireShared(int fd, const std::string& name);
  void Release();
  bool Held() const { return held_; }

 private:
  void AcquireDescriptorAs(int fd, const std::string& name, bool exclusive, const std::function<void()>& onWait);
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool held_ = false;
};

}  // namespace platform
