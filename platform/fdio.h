// Descriptor-level helpers shared by the file and replacement services of
// the host layer; not for use outside platform/.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

namespace platform::fdio {

// Directory part of a host path ("." when there is none), without the last separator.
std::string DirectoryOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

// Makes a call again for as long as a signal interrupts it. A call that
// returns EINTR has done nothing; close is the exception (the descriptor is
// gone either way) and never goes through here.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    const auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// open(2) with O_CLOEXEC, retried on EINTR.
int OpenRetrying(const char* path, int flags, mode_t mode = 0);
// Gives something new a name drawn by `draw`: `make` tries one and returns
// false with errno set when it failed; a name that is taken (EEXIST) draws
// another, up to a hundred times. The name made, or empty with errno set.
std::string MakeUnderFreshName(const std::function<std::string()>& draw,
                               const std::function<bool(const std::string&)>& make);
// Creates a file exclusively (O_CREAT | O_EXCL | O_NOFOLLOW, owner-only)
// under a name drawn by `draw`; -1 with errno set when that fails.
int CreateUnderFreshName(const std::function<std::string()>& draw, int flags, std::string& name);
// open(2) of an unnamed file (O_TMPFILE) in the directory `dir`; where the
// file system offers none, -1 with errno EOPNOTSUPP, EISDIR or EINVAL.
int OpenUnnamed(const std::string& dir, int flags);
// Writes all n bytes or returns false with errno set; no progress counts as a full disk.
bool WriteAll(int fd, const void* data, std::size_t n);
void WriteAllOrFail(int fd, const void* data, std::size_t n, const std::string& name);
// Special files (pipes, terminals, /dev/null) cannot be synced; that is no error.
bool SyncFd(int fd);
// A failed open as a run-time error; a missing directory is told from a missing file.
[[noreturn]] void OpenFailed(int err, const char* op, const std::string& path, bool writing);

// Closes a descriptor at the end of a scope unless released.
struct FdCloser {
  int fd = -1;
  ~FdCloser();
  int Release();
};

}  // namespace platform::fdio
