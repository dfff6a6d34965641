// The host services on Linux: POSIX files with checked writes, the safe
// replacement of a file, glob-based existence tests, environment, clocks,
// child processes and the printer channel.
#include "platform/host.h"

#include "platform/console.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <glob.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

extern char** environ;

namespace platform {

namespace {

constexpr std::int64_t kMaxFreeBytes = 2147483647;
constexpr std::size_t kCopyBufferSize = 64 * 1024;

std::string Str(std::string_view s) { return std::string(s); }

// Directory part of a host path ("." when there is none), without the last separator.
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ENOENT says nothing about which part is missing; DOS tells a missing
// directory (3) from a missing file (2).
[[noreturn]] void OpenFailed(int err, const char* op, const std::string& path, bool writing) {
  int code = DosErrorFromErrno(err, writing);
  if (err == ENOENT) {
    struct stat st;
    const std::string dir = DirectoryOf(path);
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) code = kPathNotFound;
  }
  RunTimeError(code, op, path);
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes all n bytes or returns false with errno set; a write that makes no
// progress counts as a full disk.
bool WriteAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t done = write(fd, p, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) {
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

// Special files (pipes, terminals, /dev/null) cannot be synced; that is no error.
bool SyncFd(int fd) {
  if (fsync(fd) == 0) return true;
  return errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

std::size_t ReadSome(int fd, void* buf, std::size_t n, const std::string& name) {
  for (;;) {
    const ssize_t got = read(fd, buf, n);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) RunTimeError(DosErrorFromErrno(errno, false), "read", name);
  }
}

// Follows symbolic links until a non-link (or a missing entry, which is where
// a new file goes). Relative links count from the link's own directory.
std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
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

std::string RandomLetters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + RandomNumber() % 26);
  return s;
}

// A new file beside the target that is removed again unless the replacement
// completed; this keeps every failure path free of leftovers.
struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

struct NewFileGuard {
  int fd = -1;
  std::string path;
  bool committed = false;
  ~NewFileGuard() {
    if (fd >= 0) close(fd);
    if (!committed && !path.empty()) unlink(path.c_str());
  }
};

bool DirectoryRefusesNewFile(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ENOSPC || err == EDQUOT;
}

void CopyAll(InFile& in, int fd, const std::string& outName) {
  // The kernel copies without a trip through user space where it can; any
  // refusal falls back to the checked read/write loop from where it stopped.
  for (;;) {
    const ssize_t n = copy_file_range(in.Descriptor(), nullptr, fd, nullptr, 1 << 30, 0);
    if (n == 0) return;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EIO || errno == EDQUOT || errno == EFBIG)
        RunTimeError(DosErrorFromErrno(errno, true), "write", outName);
      break;
    }
  }
  std::vector<char> buf(kCopyBufferSize);
  for (;;) {
    const std::size_t got = in.Read(buf.data(), buf.size());
    if (got == 0) break;
    WriteAllOrFail(fd, buf.data(), got, outName);
  }
}

// Where no new file can be made beside the target, the bytes go over the file
// itself; the length is fixed afterwards so a shorter content leaves no tail.
void OverwriteInPlace(InFile& in, const std::string& dest) {
  const int fd = OpenRetrying(dest.c_str(), O_WRONLY);
  if (fd < 0) OpenFailed(errno, "open", dest, true);
  FdCloser closer{fd};
  CopyAll(in, fd, dest);
  const off_t length = lseek(fd, 0, SEEK_CUR);
  if (length < 0 || ftruncate(fd, length) != 0)
    RunTimeError(DosErrorFromErrno(errno, true), "truncate", dest);
  if (!SyncFd(fd)) RunTimeError(DosErrorFromErrno(errno, true), "fsync", dest);
  closer.fd = -1;
  if (close(fd) != 0 && errno != EINTR) RunTimeError(DosErrorFromErrno(errno, true), "close", dest);
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Only * and ? are wildcards in the system's names; a bracket is an ordinary character.
std::string EscapeBrackets(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '[') out += '\\';
    out += c;
  }
  return out;
}

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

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

[[noreturn]] void RunTimeError(int dosCode, std::string_view op, std::string_view file) {
  // The line must stand on the user's screen, not on a full-screen view that
  // vanishes with the alternate screen.
  console::EndFullScreen();
  std::fflush(stdout);
  std::fprintf(stderr, "Laufzeitfehler %d bei %.*s: %.*s\n", dosCode, static_cast<int>(op.size()),
               op.data(), static_cast<int>(file.size()), file.data());
  std::fflush(stderr);
  throw ProgramExit{dosCode};
}

int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
      return kAccessDenied;
    case EBADF:
      return kFileNotOpen;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    default:
      return writing ? kDiskWriteError : kDiskReadError;
  }
}

std::string HostPath(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// ---- InFile ----

InFile::~InFile() {
  if (fd_ >= 0) close(fd_);
}

void InFile::Open(std::string_view name) {
  if (fd_ >= 0) Close();
  name_ = HostPath(name);
  const int fd = OpenRetrying(name_.c_str(), O_RDONLY);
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
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) RunTimeError(DosErrorFromErrno(errno, false), "close", name_);
}

// ---- OutFile ----

OutFile::~OutFile() {
  if (fd_ >= 0) close(fd_);
}

void OutFile::Create(std::string_view name) {
  if (fd_ >= 0) Close();
  name_ = HostPath(name);
  const int fd = OpenRetrying(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) OpenFailed(errno, "create", name_, true);
  fd_ = fd;
  appendBase_ = -1;
}

void OutFile::OpenAppend(std::string_view name) {
  if (fd_ >= 0) Close();
  name_ = HostPath(name);
  const int fd = OpenRetrying(name_.c_str(), O_WRONLY | O_CREAT, 0666);
  if (fd < 0) OpenFailed(errno, "open", name_, true);
  fd_ = fd;
  const off_t end = lseek(fd_, 0, SEEK_END);
  if (end < 0) RunTimeError(DosErrorFromErrno(errno, true), "seek", name_);
  appendBase_ = end;
}

bool OutFile::CreateExclusive(std::string_view name) {
  if (fd_ >= 0) Close();
  name_ = HostPath(name);
  const int fd = OpenRetrying(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    OpenFailed(errno, "create", name_, true);
  }
  // The umask may not widen the mode, but it may narrow it below what the work file needs.
  fchmod(fd, 0600);
  fd_ = fd;
  appendBase_ = -1;
  return true;
}

void OutFile::Write(const void* data, std::size_t n) {
  if (fd_ < 0) RunTimeError(kFileNotOpen, "write", name_);
  if (appendBase_ < 0) {
    WriteAllOrFail(fd_, data, n, name_);
    return;
  }
  try {
    WriteAllOrFail(fd_, data, n, name_);
  } catch (const ProgramExit&) {
    // Take back what part of the append got through.
    if (ftruncate(fd_, appendBase_) != 0) {
    }
    throw;
  }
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

// ---- Whole files ----

std::string ReadWholeFile(std::string_view name) {
  InFile in(name);
  std::string all;
  std::vector<char> buf(kCopyBufferSize);
  for (;;) {
    const std::size_t got = in.Read(buf.data(), buf.size());
    if (got == 0) break;
    all.append(buf.data(), got);
  }
  in.Close();
  return all;
}

void CopyFileChecked(std::string_view source, std::string_view target) {
  const std::string src = HostPath(source);
  const std::string dst = HostPath(target);
  InFile in(src);
  // Truncating the target first would destroy a file copied onto itself.
  struct stat a, b;
  if (stat(src.c_str(), &a) == 0 && stat(dst.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino) {
    in.Close();
    return;
  }
  // The copy is readable by the owner only until it is complete, and then
  // takes the source's permission bits: a private file never has a readable copy.
  if (stat(dst.c_str(), &b) == 0) chmod(dst.c_str(), 0600);
  OutFile out;
  const mode_t mask = umask(077);
  out.Create(dst);
  umask(mask);
  std::vector<char> buf(kCopyBufferSize);
  for (;;) {
    const std::size_t got = in.Read(buf.data(), buf.size());
    if (got == 0) break;
    out.Write(buf.data(), got);
  }
  in.Close();
  out.Close();
  if (stat(src.c_str(), &a) == 0) chmod(dst.c_str(), a.st_mode & 07777);
}

void ReplaceFileSafely(std::string_view source, std::string_view target) {
  const std::string dest = ResolveLinks(HostPath(target));
  InFile in(source);  // an unreadable source fails before anything is created

  struct stat old;
  const bool exists = stat(dest.c_str(), &old) == 0;
  const std::string dir = DirectoryOf(dest);

  NewFileGuard fresh;
  // On the same file system the finished source itself becomes the new file:
  // a second name for it beside the target, so no byte is copied. Any refusal
  // (another file system, no hard links) falls back to the copy below.
  const std::string src = HostPath(source);
  struct stat srcStat;
  if (stat(src.c_str(), &srcStat) == 0 && S_ISREG(srcStat.st_mode) && srcStat.st_nlink == 1) {
    for (int attempt = 0; attempt < 100 && fresh.fd < 0; ++attempt) {
      const std::string candidate = (dir == "/" ? "" : dir) + "/.QUENDAL-" + RandomLetters(8) + ".TMP";
      if (link(src.c_str(), candidate.c_str()) == 0) {
        fresh.path = candidate;
        fresh.fd = dup(in.Descriptor());
        if (fresh.fd < 0) RunTimeError(DosErrorFromErrno(errno, false), "open", candidate);
      } else if (errno != EEXIST) {
        break;
      }
    }
  }
  const bool linked = fresh.fd >= 0;
  int createErr = 0;
  for (int attempt = 0; attempt < 100 && fresh.fd < 0; ++attempt) {
    const std::string candidate = (dir == "/" ? "" : dir) + "/.QUENDAL-" + RandomLetters(8) + ".TMP";
    const int fd = OpenRetrying(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      fresh.fd = fd;
      fresh.path = candidate;
    } else if (errno != EEXIST) {
      createErr = errno;
      if (DirectoryRefusesNewFile(createErr) && exists && S_ISREG(old.st_mode) &&
          access(dest.c_str(), W_OK) == 0) {
        OverwriteInPlace(in, dest);
        in.Close();
        return;
      }
      OpenFailed(createErr, "create", candidate, true);
    }
  }
  if (fresh.fd < 0) RunTimeError(kAccessDenied, "create", dir);

  if (!linked) CopyAll(in, fresh.fd, fresh.path);
  in.Close();
  if (!SyncFd(fresh.fd)) RunTimeError(DosErrorFromErrno(errno, true), "fsync", fresh.path);

  // Owner first: a change of owner clears the set-id bits that chmod then restores.
  const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  if (exists && fchown(fresh.fd, old.st_uid, old.st_gid) != 0) {
    // Only a privileged process may give a file away; keeping our own owner is fine.
  }
  if (fchmod(fresh.fd, mode) != 0) RunTimeError(DosErrorFromErrno(errno, true), "chmod", fresh.path);

  const int fd = fresh.fd;
  fresh.fd = -1;
  if (close(fd) != 0 && errno != EINTR) RunTimeError(DosErrorFromErrno(errno, true), "close", fresh.path);

  if (rename(fresh.path.c_str(), dest.c_str()) != 0)
    RunTimeError(DosErrorFromErrno(errno, true), "rename", dest);
  fresh.committed = true;

  // The rename is durable only once the directory itself is on disk.
  const int dfd = OpenRetrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    const bool synced = fsync(dfd) == 0 || errno != EIO;
    close(dfd);
    if (!synced) RunTimeError(kDiskWriteError, "fsync", dir);
  }
}

void CopyPermissions(std::string_view from, std::string_view to) {
  struct stat st;
  if (stat(HostPath(from).c_str(), &st) == 0) chmod(HostPath(to).c_str(), st.st_mode & 07777);
}

// ---- Queries ----

bool PathExists(std::string_view name) {
  const std::string path = HostPath(name);
  if (path.empty()) return false;
  struct stat st;
  if (!HasWildcard(path)) return lstat(path.c_str(), &st) == 0;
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

std::uint16_t Attributes(std::string_view name) {
  const std::string path = HostPath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return 0;
  std::uint16_t attr = 0;
  if ((st.st_mode & S_IWUSR) == 0 || access(path.c_str(), W_OK) != 0) attr |= 0x01;
  const std::string base = BaseNameOf(path);
  if (!base.empty() && base[0] == '.' && !IsDotEntry(base)) attr |= 0x02;
  if (S_ISDIR(st.st_mode)) attr |= 0x10;
  return attr;
}

std::int64_t FileSize(std::string_view name) {
  struct stat st;
  if (stat(HostPath(name).c_str(), &st) != 0) return -1;
  return S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
}

bool RemoveFile(std::string_view name) { return unlink(HostPath(name).c_str()) == 0; }

std::int64_t FreeBytesHere() {
  struct statvfs vfs;
  if (statvfs(".", &vfs) != 0) return -1;
  const unsigned long long blockSize = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  const unsigned long long blocks = vfs.f_bavail;
  if (blockSize != 0 && blocks > static_cast<unsigned long long>(kMaxFreeBytes) / blockSize)
    return kMaxFreeBytes;
  return static_cast<std::int64_t>(blocks * blockSize);
}

// ---- Environment ----

std::string GetEnv(std::string_view name) {
  const char* v = std::getenv(Str(name).c_str());
  return v != nullptr ? std::string(v) : std::string();
}

std::vector<std::string> Environment() {
  std::vector<std::string> all;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) all.emplace_back(*e);
  return all;
}

std::string SelfPath() {
  std::string buf(4096, '\0');
  const ssize_t len = readlink("/proc/self/exe", buf.data(), buf.size());
  if (len <= 0) return std::string();
  buf.resize(static_cast<std::size_t>(len));
  return buf;
}

// ---- Clock ----

LocalTime Now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  localtime_r(&ts.tv_sec, &t);
  return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                   t.tm_sec,         static_cast<int>(ts.tv_nsec / 10000000), t.tm_wday};
}

double MonotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::uint32_t RandomNumber() {
  static std::mt19937 engine{std::random_device{}()};
  return static_cast<std::uint32_t>(engine());
}

// ---- Processes ----

void RaiseFileLimit(int atLeast) {
  rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  const rlim_t want = static_cast<rlim_t>(atLeast);
  if (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur >= want) return;
  lim.rlim_cur = (lim.rlim_max == RLIM_INFINITY || lim.rlim_max >= want) ? want : lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
}

int RunInterpreter(const std::string& interpreter, const std::string& command) {
  std::fflush(nullptr);  // the child's output must follow what we have printed

  // As system(3) does: the child takes the interrupt keys, we wait for it.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  std::string arg0 = interpreter, arg1 = "-c", arg2 = command;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = 0;
  const int spawnErr = posix_spawn(&pid, interpreter.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);

  int result = 127;  // the shell's figure for a command that could not be started
  if (spawnErr == 0) {
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0)
      result = 127;
    else if (WIFEXITED(status))
      result = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      result = 128 + WTERMSIG(status);
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}

std::string FindExecutableInPath(std::string_view name) {
  if (name.empty()) return std::string();
  if (name.find('/') != std::string_view::npos)
    return IsExecutableFile(name) ? std::string(name) : std::string();
  const std::string path = GetEnv("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    start = end + 1;
    // Empty and relative entries would search the current directory.
    if (dir.empty() || dir[0] != '/') continue;
    const std::string candidate = (dir.back() == '/' ? dir : dir + "/") + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::string();
}

bool IsExecutableFile(std::string_view path) {
  const std::string p = HostPath(path);
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

// ---- Delays and printer ----

void SleepMilliseconds(int ms) {
  if (ms <= 0) return;
  timespec want{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  timespec left{};
  while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

void PrintToLpt1(std::string_view bytes) {
  const std::string file = GetEnv("QUENDAL_LPT1");
  if (!file.empty()) {
    const std::string path = HostPath(file);
    const int fd = OpenRetrying(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
    if (fd < 0) RunTimeError(kDiskWriteError, "print", path);
    const bool written = WriteAll(fd, bytes.data(), bytes.size());
    const bool closed = close(fd) == 0 || errno == EINTR;
    if (!written || !closed) RunTimeError(kDiskWriteError, "print", path);
    return;
  }

  // A spooler that dies early must give an error, not a SIGPIPE that ends us.
  struct sigaction ignore {}, oldPipe {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &oldPipe);
  std::fflush(nullptr);
  FILE* lp = popen("lp >/dev/null", "w");
  bool ok = lp != nullptr;
  if (ok) {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), lp) == bytes.size();
    ok = std::fflush(lp) == 0 && ok;
    const int status = pclose(lp);
    ok = ok && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  sigaction(SIGPIPE, &oldPipe, nullptr);
  if (!ok) RunTimeError(kDiskWriteError, "print", "lp");
}

void WriteStandardOutput(std::string_view bytes) {
  static bool readerGone = false;
  if (readerGone) return;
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

}  // namespace platform
