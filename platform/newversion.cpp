// The safe replacement of a file, on Linux.
#include "platform/newversion.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/copyrange.h"
#include "platform/fdio.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/runchanges.h"

namespace platform {

using namespace fdio;

namespace {

std::string SiblingCandidate(const std::string& dir) {
  return (dir == "/" ? "" : dir) + "/.QUENDAL-" + RandomName(10) + ".TMP";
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

void SyncDirectory(const std::string& dir) {
  const int dfd = OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd < 0) return;
  const bool synced = RetryOnInterrupt([&] { return fsync(dfd); }) == 0 || errno != EIO;
  close(dfd);
  if (!synced) RunTimeError(kDiskWriteError, "fsync", dir);
}

// Removes a name this run gave a file of its own. A failure is an error
// line, and ends the run unless `mayEndRun` is false or the run is ending.
void RemoveOwnName(const std::string& name, bool mayEndRun) {
  if (RetryOnInterrupt([&] { return unlink(name.c_str()); }) == 0 || errno == ENOENT) return;
  const int code = DosErrorFromErrno(errno, true);
  if (mayEndRun && std::uncaught_exceptions() == 0) RunTimeError(code, "delete", name);
  ReportRunTimeError(code, "delete", name);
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

}  // namespace

// ---- NewVersion ----

NewVersion::~NewVersion() { Drop(false); }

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
  given_ = std::string(target);
  CreateNewFile();
  // A dry run makes the new file as the real run would, for the same errors,
  // and then keeps the content in a draft instead.
  if (DryRun()) BecomeDraft();
  OpenOldForComparison();
}

void NewVersion::CreateNewFile() {
  // The unnamed file has no name a killed run could leave behind.
  int fd = OpenUnnamed(dir_, O_WRONLY);
  if (fd >= 0) {
    fd_ = fd;
    unnamed_ = true;
    return;
  }
  int err = errno;
  if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
    fd = CreateUnderFreshName([&] { return SiblingCandidate(dir_); }, O_WRONLY, siblingName_);
    if (fd >= 0) {
      fd_ = fd;
      return;
    }
    err = errno;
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
    OpenFailed(createErr, "create", target_, true);
  inPlace_ = true;
  hasOld_ = false;   // the file keeps its own inode, and so its own metadata
  std::string tried;
  const int fd = CreateUnderFreshName(
      [&] { return tried = HostPath(rules_.workFile()); }, O_RDWR, workName_);
  if (fd < 0 && errno == EEXIST) RunTimeError(kAccessDenied, "create", target_);
  if (fd < 0) OpenFailed(errno, "create", tried, true);
  fd_ = fd;
}

void NewVersion::BecomeDraft() {
  const int probe = fd_;
  fd_ = -1;
  close(probe);
  if (!siblingName_.empty()) unlink(siblingName_.c_str());
  if (!workName_.empty()) unlink(workName_.c_str());
  siblingName_.clear();
  workName_.clear();
  unnamed_ = false;
  inPlace_ = false;
  fd_ = NewDraftFile();
  draft_ = true;
  draftOnDisk_ = false;
}

// The content to compare with: the file as it is now, or in a dry run the
// draft that stands for it.
void NewVersion::OpenOldForComparison() {
  same_ = false;
  oldSize_ = 0;
  const int draft = DraftOf(target_);
  if (draft >= 0) {
    oldFd_ = ReopenForReading(draft);
  } else {
    // Only a regular file at the name itself: a link that is to be replaced
    // (a backup) is no content of its own.
    oldFd_ = OpenRetrying(target_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  }
  if (oldFd_ < 0) return;
  struct stat st;
  if (fstat(oldFd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(oldFd_);
    oldFd_ = -1;
    return;
  }
  oldSize_ = static_cast<std::uint64_t>(st.st_size);
  same_ = true;
}

namespace {

constexpr std::size_t kCompareBlock = 64 * 1024;
// Content that differs mostly differs at once: the comparison starts small
// and doubles, so the bytes it reads twice stay near the first difference.
constexpr std::size_t kFirstComparePiece = 512;

bool ReadFullAt(int fd, char* buf, std::size_t n, std::uint64_t at) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd, buf + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

// The sizes first: content that grows past the old end differs without a read.
bool NewVersion::EqualsOld(const char* data, std::size_t n) {
  if (size_ + n > oldSize_) return false;
  std::vector<char> old(std::min(n, kCompareBlock));
  for (std::size_t done = 0, step = kFirstComparePiece; done < n; step = std::min(2 * step, kCompareBlock)) {
    const std::size_t piece = std::min(n - done, step);
    if (!ReadFullAt(oldFd_, old.data(), piece, size_ + done) || std::memcmp(old.data(), data + done, piece) != 0)
      return false;
    done += piece;
  }
  return true;
}

// Bytes taken over from the file itself at their own place are equal unread.
bool NewVersion::EqualsOld(int fromFd, std::uint64_t offset, std::uint64_t length) {
  if (size_ + length > oldSize_) return false;
  struct stat from, old;
  if (offset == size_ && fstat(fromFd, &from) == 0 && fstat(oldFd_, &old) == 0 && from.st_dev == old.st_dev &&
      from.st_ino == old.st_ino)
    return true;
  std::vector<char> a(kCompareBlock), b(kCompareBlock);
  for (std::uint64_t done = 0, step = kFirstComparePiece; done < length; step = std::min(2 * step, kCompareBlock)) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, step));
    if (!ReadFullAt(fromFd, a.data(), piece, offset + done) || !ReadFullAt(oldFd_, b.data(), piece, size_ + done) ||
        std::memcmp(a.data(), b.data(), piece) != 0)
      return false;
    done += piece;
  }
  return true;
}

// The first difference: the bytes so far, all the old file's own, go into
// the new file now.
void NewVersion::WriteDeferredBytes() {
  same_ = false;
  if (size_ == 0) return;
  CopyFileRange(oldFd_, 0, size_, fd_, 0, target_, workName_.empty() ? target_ : workName_);
  if (lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0)
    RunTimeError(DosErrorFromErrno(errno, true), "seek", target_);
  KeepDraftSmall();
}

void NewVersion::KeepDraftSmall() {
  if (!draft_ || draftOnDisk_ || size_ <= DraftMemoryBound()) return;
  fd_ = MoveDraftToDisk(fd_, size_);
  draftOnDisk_ = true;
}

void NewVersion::Write(const void* data, std::size_t n) {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "write", target_);
  if (same_) {
    if (EqualsOld(static_cast<const char*>(data), n)) {
      size_ += n;
      return;
    }
    WriteDeferredBytes();
  }
  WriteAllOrFail(fd_, data, n, workName_.empty() ? target_ : workName_);
  size_ += n;
  KeepDraftSmall();
}

void NewVersion::CopyFrom(int fromFd, std::uint64_t offset, std::uint64_t length, const std::string& fromName) {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "write", target_);
  if (same_) {
    if (EqualsOld(fromFd, offset, length)) {
      size_ += length;
      return;
    }
    WriteDeferredBytes();
  }
  CopyFileRange(fromFd, offset, length, fd_, size_, fromName, workName_.empty() ? target_ : workName_);
  size_ += length;
  // Later writes go on behind the copied bytes.
  if (lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0)
    RunTimeError(DosErrorFromErrno(errno, true), "seek", target_);
  KeepDraftSmall();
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
    std::string tried;
    const std::string named = MakeUnderFreshName([&] { return tried = SiblingCandidate(dir); },
                                                 [&](const std::string& candidate) {
                                                   return RetryOnInterrupt([&] {
                                                            return linkat(AT_FDCWD, self.c_str(), AT_FDCWD,
                                                                          candidate.c_str(), AT_SYMLINK_FOLLOW);
                                                          }) == 0 ||
                                                          RetryOnInterrupt([&] {
                                                            return linkat(fd_, "", AT_FDCWD, candidate.c_str(),
                                                                          AT_EMPTY_PATH);
                                                          }) == 0;
                                                 });
    if (!named.empty()) return named;
    // Another mount of the same file system, or no right to write there: beside the target then.
    if (dir != dir_ && errno != EEXIST) continue;
    RunTimeError(DosErrorFromErrno(errno, true), "create", tried);
  }
  RunTimeError(kAccessDenied, "create", dir_);
}

void NewVersion::Commit() {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "write", target_);
  if (SameAsOld()) {
    Abandon();   // nothing changes: no flush, no rename
    return;
  }
  // A shorter content: its bytes, all the old file's own, go out now.
  if (same_) WriteDeferredBytes();
  if (DryRun() || RecordingChanges()) NoteChange(target_, given_, oldFd_, inPlace_, rules_.shownInDiff);
  if (draft_) {
    const int draft = fd_;
    fd_ = -1;
    NoteNewState(target_, draft);
    Abandon();
    return;
  }
  const int after = RecordingChanges() ? ReopenForReading(fd_) : -1;
  FdCloser afterCloser{after};
  Replace();
  if (after >= 0) NoteNewState(target_, afterCloser.Release());
}

void NewVersion::Replace() {
  if (inPlace_) {
    CommitInPlace();
    return;
  }
  if (!SyncFd(fd_)) RunTimeError(DosErrorFromErrno(errno, true), "fsync", target_);
  // Set while the file has no name yet, so that the name stands only from the
  // link to the rename.
  TakeOverMetadata();
  // From the name to the rename, an interrupt or a timeout's signal waits, so
  // only a kill that cannot be caught can leave the name behind.
  const SignalsHeld held;
  std::string named = siblingName_;
  if (unnamed_) {
    named = LinkUnnamed();
    siblingName_ = named;   // removed again should anything below fail
  }
  if (RetryOnInterrupt([&] { return rename(named.c_str(), target_.c_str()); }) != 0) {
    const int err = errno;
    // A file mounted on its own (a bind mount) cannot be renamed over.
    const bool inPlace = (err == EBUSY || err == EXDEV) && rules_.workFile;
    siblingName_.clear();
    RemoveOwnName(named, inPlace);
    if (inPlace) {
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
  CopyFileRange(reopened >= 0 ? reopened : source, 0, length, fd_, 0, target_, workName_);
  size_ = length;
}

// The content stands complete in the work file; the old file is written over
// only after the space for the new length is reserved, and a failure names
// the work file, which keeps the content.
void NewVersion::CommitInPlace() {
  try {
    WriteOverOldFile();
  } catch (const ProgramExit&) {
    console::Flush();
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
  if (size_ > oldSize &&
      RetryOnInterrupt([&] { return fallocate(out, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size_)); }) != 0) {
    if (errno != EOPNOTSUPP && errno != ENOSYS) fail("reserve");
    // No reservation here: the new tail goes first and is taken back should it not fit.
    try {
      CopyFileRange(fd_, oldSize, size_ - oldSize, out, oldSize, workName_, target_);
    } catch (const ProgramExit&) {
      if (RetryOnInterrupt([&] { return ftruncate(out, static_cast<off_t>(oldSize)); }) != 0) {
        // The write error is what counts.
      }
      throw;
    }
    tailWritten = true;
  }
  CopyFileRange(fd_, 0, size_ < oldSize ? size_ : oldSize, out, 0, workName_, target_);
  if (size_ > oldSize && !tailWritten) CopyFileRange(fd_, oldSize, size_ - oldSize, out, oldSize, workName_, target_);
  if (RetryOnInterrupt([&] { return ftruncate(out, static_cast<off_t>(size_)); }) != 0) fail("truncate");
  if (!SyncFd(out)) fail("fsync");
  if (close(closer.Release()) != 0 && errno != EINTR) fail("close");
}

void NewVersion::Abandon() { Drop(true); }

void NewVersion::Drop(bool mayEndRun) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (oldFd_ >= 0) close(oldFd_);
  oldFd_ = -1;
  same_ = false;
  draft_ = false;
  draftOnDisk_ = false;
  const std::string sibling = std::move(siblingName_), work = std::move(workName_);
  siblingName_.clear();
  workName_.clear();
  if (!sibling.empty()) RemoveOwnName(sibling, mayEndRun);
  if (!work.empty()) RemoveOwnName(work, mayEndRun);
  unnamed_ = false;
  inPlace_ = false;
  size_ = 0;
}

}  // namespace platform
