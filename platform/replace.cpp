// The safe replacement of a file and the per-file locks, on Linux.
#include "platform/replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fdio.h"
#include "platform/files.h"
#include "platform/process.h"

namespace platform {

using namespace fdio;

namespace {

constexpr std::size_t kCopyBufferSize = 256 * 1024;
constexpr int kNameAttempts = 100;

std::string RandomLettersAndDigits(int n) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s;
  for (int i = 0; i < n; ++i) s += kChars[RandomNumber() % 36];
  return s;
}

std::string SiblingCandidate(const std::string& dir) {
  return (dir == "/" ? "" : dir) + "/.QUENDAL-" + RandomLettersAndDigits(10) + ".TMP";
}

// A link that somebody else planted in a shared directory must not steer a write.
void RefuseForeignLink(const std::string& link, const struct stat& linkStat) {
  struct stat dir;
  if (stat(DirectoryOf(link).c_str(), &dir) != 0) return;
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  if (!shared) return;
  const uid_t me = geteuid();
  if (linkStat.st_uid != me && linkStat.st_uid != dir.st_uid) RunTimeError(kAccessDenied, "open", link);
}

bool IsWriteProtected(const std::string& path, const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0 || access(path.c_str(), W_OK) != 0;
}

// Copies the extended attributes (access control list, security label) of
// `from` onto fd where the host allows it; a refusal keeps the new file's own.
void CopyExtendedAttributes(const std::string& from, int fd) {
  const ssize_t listSize = listxattr(from.c_str(), nullptr, 0);
  if (listSize <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(listSize));
  const ssize_t got = listxattr(from.c_str(), names.data(), names.size());
  if (got <= 0) return;
  for (std::size_t i = 0; i < static_cast<std::size_t>(got);) {
    const char* name = names.data() + i;
    i += std::char_traits<char>::length(name) + 1;
    const ssize_t valueSize = getxattr(from.c_str(), name, nullptr, 0);
    if (valueSize < 0) continue;
    std::vector<char> value(static_cast<std::size_t>(valueSize) + 1);
    const ssize_t len = getxattr(from.c_str(), name, value.data(), value.size());
    if (len < 0) continue;
    if (fsetxattr(fd, name, value.data(), static_cast<std::size_t>(len), 0) != 0) {
      // Only a privileged process may set some attributes; the rest still go over.
    }
  }
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// pread/pwrite loop for where the kernel's copy is not offered.
void CopyByHand(int from, std::uint64_t offset, std::uint64_t length, int to, std::uint64_t toOffset,
                const std::string& fromName, const std::string& toName) {
  // Most calls come after the kernel's copy did it all: no buffer for those.
  if (length == 0) return;
  std::vector<char> buf(kCopyBufferSize);
  while (length > 0) {
    const std::size_t want = length < buf.size() ? static_cast<std::size_t>(length) : buf.size();
    const ssize_t got = pread(from, buf.data(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RunTimeError(DosErrorFromErrno(errno, false), "read", fromName);
    if (got == 0) RunTimeError(kDiskReadError, "read", fromName);   // the file shrank under us
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(got)) {
      const ssize_t put = pwrite(to, buf.data() + done, static_cast<std::size_t>(got) - done,
                                 static_cast<off_t>(toOffset + done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) RunTimeError(DosErrorFromErrno(put < 0 ? errno : ENOSPC, true), "write", toName);
      done += static_cast<std::size_t>(put);
    }
    offset += static_cast<std::uint64_t>(got);
    toOffset += static_cast<std::uint64_t>(got);
    length -= static_cast<std::uint64_t>(got);
  }
}

// Copies length bytes from `from` at offset to `to` at toOffset.
void CopyRange(int from, std::uint64_t offset, std::uint64_t length, int to, std::uint64_t toOffset,
               const std::string& fromName, const std::string& toName) {
  while (length > 0) {
    loff_t in = static_cast<loff_t>(offset), out = static_cast<loff_t>(toOffset);
    const ssize_t n = copy_file_range(from, &in, to, &out, static_cast<std::size_t>(length), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG || errno == EIO))
      RunTimeError(DosErrorFromErrno(errno, true), "write", toName);
    if (n <= 0) break;   // not offered here, or the source ended: the loop below says which
    offset += static_cast<std::uint64_t>(n);
    toOffset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::uint64_t>(n);
  }
  CopyByHand(from, offset, length, to, toOffset, fromName, toName);
}

void SyncDirectory(const std::string& dir) {
  const int dfd = OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd < 0) return;
  const bool synced = fsync(dfd) == 0 || errno != EIO;
  close(dfd);
  if (!synced) RunTimeError(kDiskWriteError, "fsync", dir);
}

// Holds back the signals that end a run politely for the life of the scope.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// The locks this process holds, by file identity, with their descriptors.
struct HeldLock {
  int fd = -1;
  int count = 0;
};
std::map<std::pair<dev_t, ino_t>, HeldLock>& HeldLocks() {
  static std::map<std::pair<dev_t, ino_t>, HeldLock> held;
  return held;
}

// flock that gives notice once the wait passes a second.
void LockWaiting(int fd, const std::function<void()>& onWait) {
  const double start = MonotonicSeconds();
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return;   // no locks here (some network file systems)
    if (MonotonicSeconds() - start >= 1.0) {
      if (onWait) onWait();
      while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
      }
      return;
    }
    SleepMilliseconds(10);
  }
}

}  // namespace

void CopyFileRange(int from, std::uint64_t offset, std::uint64_t length, int to, std::uint64_t toOffset,
                   const std::string& fromName, const std::string& toName) {
  CopyRange(from, offset, length, to, toOffset, fromName, toName);
}

std::string ResolveForWriting(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    RefuseForeignLink(current, st);
    std::string dest(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t len = readlink(current.c_str(), dest.data(), dest.size());
    if (len < 0) RunTimeError(DosErrorFromErrno(errno, true), "readlink", current);
    dest.resize(static_cast<std::size_t>(len));
    if (dest.empty()) RunTimeError(kPathNotFound, "readlink", current);
    if (dest[0] != '/') {
      const auto slash = current.rfind('/');
      if (slash != std::string::npos) dest = current.substr(0, slash + 1) + dest;
    }
    current = dest;
  }
  RunTimeError(DosErrorFromErrno(ELOOP, true), "readlink", path);
}

// ---- NewVersion ----

NewVersion::~NewVersion() { Abandon(); }

void NewVersion::Open(std::string_view target, const ReplaceRules& rules) {
  Abandon();
  rules_ = rules;
  const std::string path = HostPath(target);
  target_ = rules.followLinks ? ResolveForWriting(path) : path;
  dir_ = DirectoryOf(target_);
  size_ = 0;

  struct stat st;
  const bool exists = lstat(target_.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode) && !(S_ISLNK(st.st_mode) && !rules.followLinks))
    RunTimeError(kAccessDenied, "create", target_);
  if (exists && S_ISREG(st.st_mode) && rules.refuseReadOnly && IsWriteProtected(target_, st))
    RunTimeError(kAccessDenied, "open", target_);
  hasOld_ = false;
  if (!rules.metadataFrom.empty()) {
    hasOld_ = stat(HostPath(rules.metadataFrom).c_str(), &old_) == 0;
  } else if (exists && S_ISREG(st.st_mode)) {
    old_ = st;
    hasOld_ = true;
  }

  // The unnamed file has no name a killed run could leave behind.
  int fd = OpenRetrying(dir_.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd >= 0) {
    fd_ = fd;
    unnamed_ = true;
    return;
  }
  int err = errno;
  if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      const std::string candidate = SiblingCandidate(dir_);
      fd = OpenRetrying(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
      if (fd >= 0) {
        fd_ = fd;
        siblingName_ = candidate;
        return;
      }
      err = errno;
      if (err != EEXIST) break;
    }
  }
  OpenFallback(err);
}

// The directory refused a new file. Only a directory the user may not write
// lets the content go over the old file; a full disk or a lack of inodes never does.
void NewVersion::OpenFallback(int createErr) {
  struct stat st;
  const bool writableFile = lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                            access(target_.c_str(), W_OK) == 0;
  if ((createErr != EACCES && createErr != EPERM) || !writableFile || !rules_.workFile)
    OpenFailed(createErr, "create", dir_, true);
  inPlace_ = true;
  hasOld_ = false;   // the file keeps its own inode, and so its own metadata
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string candidate = HostPath(rules_.workFile());
    const int fd = OpenRetrying(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      fd_ = fd;
      workName_ = candidate;
      return;
    }
    if (errno != EEXIST) OpenFailed(errno, "create", candidate, true);
  }
  RunTimeError(kAccessDenied, "create", target_);
}

void NewVersion::Write(const void* data, std::size_t n) {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "write", target_);
  WriteAllOrFail(fd_, data, n, workName_.empty() ? target_ : workName_);
  size_ += n;
}

void NewVersion::CopyFrom(int fromFd, std::uint64_t offset, std::uint64_t length, const std::string& fromName) {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "write", target_);
  CopyRange(fromFd, offset, length, fd_, size_, fromName, workName_.empty() ? target_ : workName_);
  size_ += length;
  // Later writes go on behind the copied bytes.
  if (lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0)
    RunTimeError(DosErrorFromErrno(errno, true), "seek", target_);
}

void NewVersion::TakeOverMetadata() {
  if (!hasOld_) {
    if (fchmod(fd_, 0666 & ~CurrentUmask()) != 0) RunTimeError(DosErrorFromErrno(errno, true), "chmod", target_);
    return;
  }
  // Owner first: a change of owner clears the set-id bits that chmod then restores.
  if ((old_.st_uid != geteuid() || old_.st_gid != getegid()) && fchown(fd_, old_.st_uid, old_.st_gid) != 0) {
    // Only a privileged process may give a file away; keeping our own owner is fine.
  }
  CopyExtendedAttributes(rules_.metadataFrom.empty() ? target_ : HostPath(rules_.metadataFrom), fd_);
  if (fchmod(fd_, old_.st_mode & 07777) != 0) RunTimeError(DosErrorFromErrno(errno, true), "chmod", target_);
}

// Gives the unnamed file a name for the instant before the rename. The name
// is in the work-file directory where that shares the file system with the
// target, so that a run killed in that instant leaves nothing beside the
// target; otherwise it is beside the target.
std::string NewVersion::LinkUnnamed() {
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  std::vector<std::string> dirs;
  struct stat here, work;
  if (!rules_.linkDirectory.empty() && stat(rules_.linkDirectory.c_str(), &work) == 0 && S_ISDIR(work.st_mode) &&
      stat(dir_.c_str(), &here) == 0 && here.st_dev == work.st_dev)
    dirs.push_back(rules_.linkDirectory);
  dirs.push_back(dir_);
  for (const std::string& dir : dirs) {
    for (int attempt = 0;; ++attempt) {
      const std::string candidate = SiblingCandidate(dir);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
          linkat(fd_, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0)
        return candidate;
      // Another mount of the same file system, or no right to write there: beside the target then.
      if (dir != dir_ && errno != EEXIST) break;
      if (errno != EEXIST || attempt == kNameAttempts) RunTimeError(DosErrorFromErrno(errno, true), "create", candidate);
    }
  }
  RunTimeError(kAccessDenied, "create", dir_);
}

namespace {

// Below this size the old file's cached pages are few enough to be let go
// with the file itself.
constexpr off_t kDropCacheFrom = 8 * 1024 * 1024;

// Lets the kernel drop the cached pages of the file about to be replaced
// while the new one is flushed: that work would otherwise wait until the
// old file is freed, after the flush. Only a file with this one name is
// meant; its pages serve nobody once the rename has happened. A failure
// here costs only the overlap, never the commit.
class OldPagesDropper {
 public:
  explicit OldPagesDropper(const std::string& target) {
    const int fd = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size < kDropCacheFrom) {
      close(fd);
      return;
    }
    try {
      worker_ = std::thread([fd] {
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
      });
    } catch (const std::system_error&) {
      close(fd);
    }
  }
  ~OldPagesDropper() {
    if (worker_.joinable()) worker_.join();
  }
  OldPagesDropper(const OldPagesDropper&) = delete;
  OldPagesDropper& operator=(const OldPagesDropper&) = delete;

 private:
  std::thread worker_;
};

}  // namespace

void NewVersion::Commit() {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "write", target_);
  if (inPlace_) {
    CommitInPlace();
    return;
  }
  {
    const OldPagesDropper dropper(target_);
    if (!SyncFd(fd_)) RunTimeError(DosErrorFromErrno(errno, true), "fsync", target_);
  }
  // From the name to the rename, an interrupt or a timeout's signal waits, so
  // only a kill that cannot be caught can leave the name behind.
  const SignalsHeld held;
  std::string named = siblingName_;
  if (unnamed_) {
    named = LinkUnnamed();
    siblingName_ = named;   // removed again should anything below fail
  }
  TakeOverMetadata();
  if (rename(named.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    unlink(named.c_str());
    siblingName_.clear();
    // A file mounted on its own (a bind mount) cannot be renamed over.
    if ((err == EBUSY || err == EXDEV) && rules_.workFile) {
      CopyIntoWorkFile();
      CommitInPlace();
      return;
    }
    RunTimeError(DosErrorFromErrno(err, true), "rename", target_);
  }
  siblingName_.clear();
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) RunTimeError(DosErrorFromErrno(errno, true), "close", target_);
  // The rename is durable only once the directories themselves are on disk.
  SyncDirectory(dir_);
  if (DirectoryOf(named) != dir_) SyncDirectory(DirectoryOf(named));
}

// Moves the content of the unnamed file into a named work file for the in-place write.
void NewVersion::CopyIntoWorkFile() {
  const int source = fd_;
  FdCloser closer{source};
  fd_ = -1;
  unnamed_ = false;
  const std::uint64_t length = size_;
  const int reopened = OpenRetrying(("/proc/self/fd/" + std::to_string(source)).c_str(), O_RDONLY);
  FdCloser readCloser{reopened};
  OpenFallback(EACCES);
  CopyRange(reopened >= 0 ? reopened : source, 0, length, fd_, 0, target_, workName_);
  size_ = length;
}

// The content stands complete in the work file; the old file is written over
// only after the space for the new length is reserved, and a failure names
// the work file, which keeps the content.
void NewVersion::CommitInPlace() {
  try {
    WriteOverOldFile();
  } catch (const ProgramExit&) {
    std::fprintf(stderr, "Neuer Inhalt von %s bleibt erhalten in: %s\n", target_.c_str(), workName_.c_str());
    std::fflush(stderr);
    workName_.clear();   // kept: Abandon must not remove it
    throw;
  }
  Abandon();   // the work file has done its part
}

void NewVersion::WriteOverOldFile() {
  auto fail = [&](const char* op) { RunTimeError(DosErrorFromErrno(errno, true), op, target_); };
  if (!SyncFd(fd_)) fail("fsync");
  const int out = OpenRetrying(target_.c_str(), O_WRONLY | O_NOFOLLOW);
  if (out < 0) fail("open");
  FdCloser closer{out};
  struct stat st;
  if (fstat(out, &st) != 0) fail("size");
  const std::uint64_t oldSize = static_cast<std::uint64_t>(st.st_size);
  bool tailWritten = false;
  if (size_ > oldSize && fallocate(out, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size_)) != 0) {
    if (errno != EOPNOTSUPP && errno != ENOSYS) fail("reserve");
    // No reservation here: the new tail goes first and is taken back should it not fit.
    try {
      CopyRange(fd_, oldSize, size_ - oldSize, out, oldSize, workName_, target_);
    } catch (const ProgramExit&) {
      if (ftruncate(out, static_cast<off_t>(oldSize)) != 0) {
        // The write error is what counts.
      }
      throw;
    }
    tailWritten = true;
  }
  CopyRange(fd_, 0, size_ < oldSize ? size_ : oldSize, out, 0, workName_, target_);
  if (size_ > oldSize && !tailWritten) CopyRange(fd_, oldSize, size_ - oldSize, out, oldSize, workName_, target_);
  if (ftruncate(out, static_cast<off_t>(size_)) != 0) fail("truncate");
  if (!SyncFd(out)) fail("fsync");
  if (close(closer.Release()) != 0 && errno != EINTR) fail("close");
}

void NewVersion::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!siblingName_.empty()) unlink(siblingName_.c_str());
  if (!workName_.empty()) unlink(workName_.c_str());
  siblingName_.clear();
  workName_.clear();
  unnamed_ = false;
  inPlace_ = false;
  size_ = 0;
}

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
  Release();
  struct stat st;
  if (fstat(fd, &st) != 0) RunTimeError(DosErrorFromErrno(errno, false), "lock", name);
  auto& held = HeldLocks();
  const auto key = std::make_pair(st.st_dev, st.st_ino);
  auto it = held.find(key);
  if (it == held.end()) {
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) RunTimeError(DosErrorFromErrno(errno, false), "lock", name);
    LockWaiting(own, onWait);
    it = held.emplace(key, HeldLock{own, 0}).first;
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
  flock(it->second.fd, LOCK_UN);
  close(it->second.fd);
  held.erase(it);
}

}  // namespace platform
