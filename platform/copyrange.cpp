// The copy of a byte range, on Linux: copy_file_range, with pread and
// pwrite where the kernel does not offer it between these two files.
#include "platform/copyrange.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/errors.h"

namespace platform {

namespace {

constexpr std::size_t kCopyBufferSize = 256 * 1024;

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

}  // namespace

void CopyFileRange(int from, std::uint64_t offset, std::uint64_t length, int to, std::uint64_t toOffset,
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

}  // namespace platform
