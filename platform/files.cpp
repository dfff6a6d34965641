// The host's files on Linux: POSIX descriptors with checked reads and
// writes, the locked append of whole records, and glob-based existence tests.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <glob.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/copyrange.h"
#include "platform/fdio.h"
#include "platform/filelock.h"
#include "platform/runchanges.h"

namespace platform {

namespace {
bool unnamedFilesOffered = true;
bool UnnamedFilesOffered() { return unnamedFilesOffered; }
}  // namespace

void SetUnnamedFilesForTests(bool offered) { unnamedFilesOffered = offered; }

namespace fdio {

// Only the last "/" counts: "a/b/c.dat" gives "a/b", "c.dat" gives ".".
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/c.dat" the cut at position 0 would leave an empty string, which names no directory, so
  // the root is returned by hand.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A path that ends in "/" gives an empty name, so callers must not index the result unchecked.
std::string BaseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ENOENT says nothing about which part is missing; DOS tells a missing
// directory (3) from a missing file (2).
[[noreturn]] void OpenFailed(int err, const char* op, const std::string& path, bool writing) {
  int code = DosErrorFromErrno(err, writing);
  // err is a copy of errno, so the stat here may overwrite errno without changing the reported
  // code. For "sub/x.dat" the code stays 2 when sub is a directory and becomes 3 when it is
  // missing or is something else.
  if (err == ENOENT) {
    struct stat st;
    const std::string dir = DirectoryOf(path);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) code = kPathNotFound;
  }
  RunTimeError(code, op, path);
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  return RetryOnInterrupt([&] { return open(path, flags | O_CLOEXEC, mode); });
}

int OpenUnnamed(const std::string& dir, int flags) {
  if (!UnnamedFilesOffered()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return OpenRetrying(dir.c_str(), O_TMPFILE | flags, 0600);
}

std::string MakeUnderFreshName(const std::function<std::string()>& draw,
                               const std::function<bool(const std::string&)>& make) {
  constexpr int kNameAttempts = 100;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = draw();
    if (make(name)) return name;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

int CreateUnderFreshName(const std::function<std::string()>& draw, int flags, std::string& name) {
  int fd = -1;
  name = MakeUnderFreshName(draw, [&](const std::string& candidate) {
    fd = OpenRetrying(candidate.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    return fd >= 0;
  });
  return fd;
}

// write may take only part of the data. If 4 of 10 bytes go through, the next round starts at p +
// 4 with 6 left. With n = 0 nothing is written and the result is true.
bool WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t done = write(fd, p, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) {
      // A write of 0 bytes sets no errno, so callers that map errno would otherwise report a stale
      // one.
      errno = ENOSPC;
      return false;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

void WriteAllOrFail(int fd, const void* data, std::size_t n, const std::string& name) {
  if (!WriteAll(fd, data, n)) RunTimeError(DosErrorFromErrno(errno, true), "write", name);
}

bool SyncFd(int fd) {
  if (RetryOnInterrupt([&] { return fsync(fd); }) == 0) return true;
  return errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

FdCloser::~FdCloser() {
  // The result of close is lost here. Where it matters, the caller takes the descriptor out with
  // Release and closes it itself.
  if (fd >= 0) close(fd);
}

int FdCloser::Release() {
  const int f = fd;
  fd = -1;
  return f;
}

}  // namespace fdio

using namespace fdio;

namespace {

constexpr std::int64_t kMaxFreeBytes = 2147483647;
constexpr std::size_t kCopyBufferSize = 64 * 1024;

// Returns what one successful read delivers, which may be less than n; 0 means end of file. The
// loop repeats only after an interrupted call, since RunTimeError throws.
std::size_t ReadSome(int fd, void* buf, std::size_t n, const std::string& name) {
  for (;;) {
    const ssize_t got = read(fd, buf, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) RunTimeError(DosErrorFromErrno(errno, false), "read", name);
  }
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Only * and ? are wildcards in the system's names; a bracket is an ordinary character.
std::string EscapeBrackets(const std::string& s) {
  std::string out;
  for (char c : s) {
    // "a[1]*" becomes "a\[1]*", which glob and fnmatch read as a literal bracket. HostPath has
    // already turned every backslash of the name into "/", so the added ones are the only escapes
    // in the pattern.
    if (c == '[') out += '\\';
    out += c;
  }
  return out;
}

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

// A link that somebody else planted in a shared directory must not steer a write.
void RefuseForeignLink(const std::string& link, const struct stat& linkStat) {
  struct stat dir;
  if (stat(DirectoryOf(link).c_str(), &dir) != 0) return;
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  if (!shared) return;
  const uid_t me = geteuid();
  if (linkStat.st_uid != me && linkStat.st_uid != dir.st_uid) RunTimeError(kAccessDenied, "open", link);
}

#ifndef GLOB_PERIOD
// Without GLOB_PERIOD a wildcard never matches a leading dot, so the last
// component is matched by hand; wildcards in directory parts are not searched.
bool MatchLastComponent(const std::string& pattern) {
  const std::string dir = DirectoryOf(pattern);
  if (HasWildcard(dir)) return false;
  const std::string last = EscapeBrackets(BaseNameOf(pattern));
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (IsDotEntry(e->d_name)) continue;
    if (fnmatch(last.c_str(), e->d_name, 0) == 0) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}
#endif

}  // namespace

std::string HostPath(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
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

// ---- InFile ----

InFile::~InFile() {
  if (fd_ >= 0) close(fd_);
}

void InFile::Open(std::string_view name) {
  if (fd_ >= 0) Close();
  name_ = HostPath(name);
  // In a dry run a file the run has changed reads as its draft.
  const int draft = DraftOf(name_);
  const int fd = draft >= 0 ? ReopenForReading(draft) : OpenRetrying(name_.c_str(), O_RDONLY);
  if (fd < 0) OpenFailed(errno, "open", name_, false);
  // A directory opens on Linux but is no file to DOS.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    RunTimeError(kAccessDenied, "open", name_);
  }
  fd_ = fd;
}

std::size_t InFile::Read(void* buf, std::size_t n) {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "read", name_);
  return ReadSome(fd_, buf, n, name_);
}

// Like Read, this may return fewer bytes than asked for, and 0 at or beyond the end of the file.
std::size_t InFile::ReadAt(void* buf, std::size_t n, std::uint64_t offset) {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "read", name_);
  for (;;) {
    const ssize_t got = pread(fd_, buf, n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) RunTimeError(DosErrorFromErrno(errno, false), "read", name_);
  }
}

std::size_t InFile::ReadFull(void* buf, std::size_t n) {
  char* p = static_cast<char*>(buf);
  std::size_t got = 0;
  for (std::size_t r; got < n && (r = Read(p + got, n - got)) > 0;) got += r;
  return got;
}

void InFile::ReadFullAt(void* buf, std::size_t n, std::uint64_t offset) {
  char* p = static_cast<char*>(buf);
  for (std::size_t got = 0; got < n;) {
    const std::size_t r = ReadAt(p + got, n - got, offset + got);
    if (r == 0) RunTimeError(kDiskReadError, "read", name_);   // the file shrank under us
    got += r;
  }
}

void InFile::Seek(std::uint64_t offset) {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "seek", name_);
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
    RunTimeError(DosErrorFromErrno(errno, false), "seek", name_);
}

std::uint64_t InFile::Size() {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "size", name_);
  struct stat st;
  if (fstat(fd_, &st) != 0) RunTimeError(DosErrorFromErrno(errno, false), "size", name_);
  return static_cast<std::uint64_t>(st.st_size);
}

void InFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  // Cleared before the close, because a throw below must not let the destructor close the same
  // number again; it could belong to another file by then. After EINTR Linux has already freed the
  // descriptor, so that is neither retried nor reported.
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) RunTimeError(DosErrorFromErrno(errno, false), "close", name_);
}

// ---- OutFile ----

OutFile::~OutFile() {
  if (fd_ >= 0) close(fd_);
}

OutFile::OutFile(OutFile&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)) { other.fd_ = -1; }

OutFile& OutFile::operator=(OutFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    name_ = std::move(other.name_);
    other.fd_ = -1;
  }
  return *this;
}

void OutFile::Create(std::string_view name) {
  if (fd_ >= 0) Close();
  name_ = HostPath(name);
  const int fd = OpenRetrying(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) OpenFailed(errno, "create", name_, true);
  fd_ = fd;
}

bool OutFile::CreateExclusive(std::string_view name) {
  if (fd_ >= 0) Close();
  name_ = HostPath(name);
  // O_EXCL makes the test and the creation one step, so two runs cannot both get the name. A
  // symbolic link there counts as taken even when it leads nowhere.
  const int fd = OpenRetrying(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    OpenFailed(errno, "create", name_, true);
  }
  // The umask may not widen the mode, but it may narrow it below what the work file needs.
  fchmod(fd, 0600);
  fd_ = fd;
  return true;
}

void OutFile::CreateUnnamed(std::string_view dir, const std::function<std::string()>& draw, std::string_view label) {
  if (fd_ >= 0) Close();
  name_ = std::string(label);
  const std::string where = dir.empty() ? std::string(".") : HostPath(dir);
  int fd = OpenUnnamed(where, O_RDWR);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string named;
    fd = CreateUnderFreshName([&] { return HostPath(draw()); }, O_RDWR, named);
    if (fd < 0 && errno == EEXIST) RunTimeError(kAccessDenied, "create", where);
    if (fd >= 0 && RetryOnInterrupt([&] { return unlink(named.c_str()); }) != 0) {
      const int err = errno;
      close(fd);
      RetryOnInterrupt([&] { return unlink(named.c_str()); });
      RunTimeError(DosErrorFromErrno(err, true), "delete", named);
    }
  }
  if (fd < 0) OpenFailed(errno, "create", where + "/", true);
  fchmod(fd, 0600);
  fd_ = fd;
}

std::string OutFile::ReadablePath() const { return "/proc/self/fd/" + std::to_string(fd_); }

void OutFile::Write(const void* data, std::size_t n) {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "write", name_);
  WriteAllOrFail(fd_, data, n, name_);
}

void OutFile::CopyFrom(InFile& in, std::uint64_t offset, std::uint64_t length) {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "write", name_);
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at < 0) RunTimeError(DosErrorFromErrno(errno, true), "seek", name_);
  CopyFileRange(in.Descriptor(), offset, length, fd_, static_cast<std::uint64_t>(at), in.Name(), name_);
  // The copy gets its target offset as an argument, so the position is set explicitly afterwards.
  // From position 100 with length 50 it becomes 150, and the next Write continues right behind the
  // copy.
  Seek(static_cast<std::uint64_t>(at) + length);
}

void OutFile::Seek(std::uint64_t offset) {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "seek", name_);
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
    RunTimeError(DosErrorFromErrno(errno, true), "seek", name_);
}

std::uint64_t OutFile::Size() {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "size", name_);
  struct stat st;
  if (fstat(fd_, &st) != 0) RunTimeError(DosErrorFromErrno(errno, true), "size", name_);
  return static_cast<std::uint64_t>(st.st_size);
}

void OutFile::Sync() {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "fsync", name_);
  if (!SyncFd(fd_)) RunTimeError(DosErrorFromErrno(errno, true), "fsync", name_);
}

void OutFile::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  // Network file systems report a failed write-back only here.
  if (close(fd) != 0 && errno != EINTR) RunTimeError(DosErrorFromErrno(errno, true), "close", name_);
}

// ---- Whole files and records ----

std::string ReadWholeFile(std::string_view name) {
  InFile in(name);
  std::string all;
  std::vector<char> buf(kCopyBufferSize);
  // Reads until a read returns 0 instead of relying on Size, so short reads do no harm and a file
  // that reports no size is still read whole.
  for (;;) {
    const std::size_t got = in.Read(buf.data(), buf.size());
    if (got == 0) break;
    all.append(buf.data(), got);
  }
  in.Close();
  return all;
}

void AppendRecord(std::string_view name, std::string_view record, std::string_view firstRecord,
                  std::string_view lineEnd) {
  if (DryRun()) return;   // no log and no error file
  const std::string path = ResolveForWriting(HostPath(name));
  // Whoever makes the file says so; a file made by another run meanwhile is opened as it is.
  bool made = false;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    fd = OpenRetrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      made = true;
      break;
    }
    if (errno != EEXIST || attempt == 10) OpenFailed(errno, "create", path, true);
    fd = OpenRetrying(path.c_str(), O_RDWR | O_APPEND);
    if (fd < 0 && errno == EACCES) fd = OpenRetrying(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 && errno != ENOENT) OpenFailed(errno, "open", path, true);
  }
  FdCloser closer{fd};
  // The lock lets a taken-back record never cut off another run's record
  // behind it; O_APPEND alone would keep records whole but not undoable.
  FileLock lock;
  lock.AcquireDescriptor(fd, path);
  struct stat st;
  if (fstat(fd, &st) != 0) RunTimeError(DosErrorFromErrno(errno, true), "size", path);
  std::string bytes;
  if (made) bytes += firstRecord;
  char last = '\n';
  if (!made && st.st_size > 0 && RetryOnInterrupt([&] { return pread(fd, &last, 1, st.st_size - 1); }) != 1)
    last = '\n';
  if (last != '\n') bytes += lineEnd;
  bytes += record;
  if (bytes.empty()) return;
  if (!WriteAll(fd, bytes.data(), bytes.size())) {
    const int err = errno;
    if (RetryOnInterrupt([&] { return ftruncate(fd, st.st_size); }) != 0) {
      // Nothing more can be done about the file; the write error is what counts.
    }
    RunTimeError(DosErrorFromErrno(err, true), "write", path);
  }
  lock.Release();
  if (close(closer.Release()) != 0 && errno != EINTR) RunTimeError(DosErrorFromErrno(errno, true), "close", path);
}

RecordStream::~RecordStream() { Close(); }

void RecordStream::Open(std::string_view name) {
  Close();
  name_ = HostPath(name);
  struct stat st;
  if (lstat(name_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) RefuseForeignLink(name_, st);
  // Without O_NONBLOCK the open of a FIFO would wait for a reader.
  const int fd = OpenRetrying(name_.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) OpenFailed(errno, "open", name_, true);
  // The records themselves wait for a slow reader like any write.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
}

void RecordStream::Write(std::string_view record) {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "write", name_);
  WriteAllOrFail(fd_, record.data(), record.size(), name_);
}

void RecordStream::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void WriteStandardOutput(std::string_view bytes) {
  static bool readerGone = false;
  if (readerGone) return;
  // The screen's lines so far come first, wherever the screen goes.
  console::Flush();
  struct sigaction ignore {}, oldPipe {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &oldPipe);
  int failure = 0;
  while (!bytes.empty()) {
    const ssize_t w = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      failure = w < 0 ? errno : EIO;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  sigaction(SIGPIPE, &oldPipe, nullptr);
  if (failure == EPIPE) readerGone = true;
  else if (failure != 0) RunTimeError(DosErrorFromErrno(failure, true), "write", "standard output");
}

std::string ReadStandardInput() {
  std::string bytes;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      RunTimeError(DosErrorFromErrno(errno, false), "read", "standard input");
    }
    bytes.append(buf, static_cast<std::size_t>(got));
  }
  return bytes;
}

// ---- Queries ----

bool PathExists(std::string_view name) {
  const std::string path = HostPath(name);
  if (path.empty()) return false;
  struct stat st;
  if (!HasWildcard(path)) return lstat(path.c_str(), &st) == 0 || DraftOf(path) >= 0;
#ifdef GLOB_PERIOD
  glob_t g;
  const int rc = glob(EscapeBrackets(path).c_str(), GLOB_PERIOD | GLOB_NOSORT, nullptr, &g);
  bool found = false;
  if (rc == 0) {
    // GLOB_PERIOD lets "*" match "." and "..", which every directory has.
    for (std::size_t i = 0; i < g.gl_pathc && !found; ++i)
      found = !IsDotEntry(BaseNameOf(g.gl_pathv[i]));
  }
  globfree(&g);
  return found;
#else
  return MatchLastComponent(path);
#endif
}

bool IsDirectory(std::string_view path) {
  struct stat st;
  return stat(HostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(std::string_view path) {
  struct stat st;
  if (DraftOf(HostPath(path)) >= 0) return true;
  return stat(HostPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::uint16_t Attributes(std::string_view name) {
  const std::string path = HostPath(name);
  struct stat st;
  // A link is described by its target; lstat steps in when the target is missing. The result 0
  // stands for a missing entry as well as for an ordinary writable file.
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return 0;
  std::uint16_t attr = 0;
  // Both tests are needed: for root, access can succeed although the owner's write bit is off, and
  // the bit alone says nothing about a file owned by someone else. A file ".cfg" with mode 0444
  // gives 0x01 | 0x02 = 0x03.
  if ((st.st_mode & S_IWUSR) == 0 || access(path.c_str(), W_OK) != 0) attr |= 0x01;
  const std::string base = BaseNameOf(path);
  if (!base.empty() && base[0] == '.' && !IsDotEntry(base)) attr |= 0x02;
  if (S_ISDIR(st.st_mode)) attr |= 0x10;
  return attr;
}

std::int64_t FileSize(std::string_view name) {
  if (const int draft = DraftOf(HostPath(name)); draft >= 0) return static_cast<std::int64_t>(DraftSize(draft));
  struct stat st;
  if (stat(HostPath(name).c_str(), &st) != 0) return -1;
  return S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
}

bool RemoveFile(std::string_view name) {
  const std::string path = HostPath(name);
  return RetryOnInterrupt([&] { return unlink(path.c_str()); }) == 0;
}

bool IsSameFile(std::string_view a, std::string_view b) {
  const int draftA = DraftOf(HostPath(a)), draftB = DraftOf(HostPath(b));
  if (draftA >= 0 || draftB >= 0) return draftA == draftB;
  struct stat sa, sb;
  if (stat(HostPath(a).c_str(), &sa) != 0 || stat(HostPath(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::int64_t FreeBytesHere() {
  struct statvfs vfs;
  if (statvfs(".", &vfs) != 0) return -1;
  // f_bavail counts in units of f_frsize; f_bsize is used only when that is 0.
  const unsigned long long blockSize = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  const unsigned long long blocks = vfs.f_bavail;
  // Dividing the cap avoids a product that could overflow. With 4096-byte blocks the limit is
  // 524287: that many give 2147479552 bytes exactly, one more returns the cap.
  if (blockSize != 0 && blocks > static_cast<unsigned long long>(kMaxFreeBytes) / blockSize)
    return kMaxFreeBytes;
  return static_cast<std::int64_t>(blocks * blockSize);
}

}  // namespace platform
