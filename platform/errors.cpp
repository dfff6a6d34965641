// The run-time error path of the host layer.
#include "platform/errors.h"

#include <cerrno>
#include <cstdio>

#include "platform/console.h"

namespace platform {

void ReportRunTimeError(int dosCode, std::string_view op, std::string_view file) {
  // The line must stand on the user's screen, not on a full-screen view that
  // vanishes with the alternate screen.
  console::EndFullScreen();
  console::Flush();
  std::fflush(stdout);
  std::fprintf(stderr, "Laufzeitfehler %d bei %.*s: %.*s\n", dosCode, static_cast<int>(op.size()),
               op.data(), static_cast<int>(file.size()), file.data());
  std::fflush(stderr);
}

[[noreturn]] void RunTimeError(int dosCode, std::string_view op, std::string_view file) {
  ReportRunTimeError(dosCode, op, file);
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

}  // namespace platform
