// The copy of a byte range: read and written through one buffer. The kernel's
// own copy (copy_file_range) was the slower one for large ranges, on ext4 and
// on XFS with shared extents alike: a ZE on 211 MB took a fifth longer with it.
#include "platform/copyrange.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/errors.h"

namespace platform {

namespace {

constexpr std::size_t kCopyBufferSize = 1024 * 1024;

// Made on the first copy and kept: a run copies many ranges, most of them short.
struct CopyBuffer {
  std::unique_ptr<char[]> bytes;
};
CopyBuffer Buffer;

}  // namespace

void CopyFileRange(int from, std::uint64_t offset, std::uint64_t length, int to, std::uint64_t toOffset,
                   const std::string& fromName, const std::string& toName) {
  if (length == 0) return;
  if (!Buffer.bytes) Buffer.bytes = std::make_unique_for_overwrite<char[]>(kCopyBufferSize);
  char* const buf = Buffer.bytes.get();
  while (length > 0) {
    const std::size_t want = length < kCopyBufferSize ? static_cast<std::size_t>(length) : kCopyBufferSize;
    const ssize_t got = pread(from, buf, want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RunTimeError(DosErrorFromErrno(errno, false), "read", fromName);
    if (got == 0) RunTimeError(kDiskReadError, "read", fromName);   // the file shrank under us
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(got)) {
      const ssize_t put = pwrite(to, buf + done, static_cast<std::size_t>(got) - done,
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

}  // namespace platform
