// How a failed host operation ends the run: the DOS run-time error number as
// the exit code and one line on standard error naming operation and file.
#pragma once

#include <string_view>

namespace platform {

// Ends the process with `code` once the stack has unwound to main, which
// restores the terminal first. Thrown by the run-time error path, by the
// library error report and by the screens that end the program.
struct ProgramExit {
  int code;
};

// DOS run-time error numbers used as exit codes.
enum DosError : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
};

// Writes one line naming number, operation and file to standard error and
// ends the run with that number (throws ProgramExit).
[[noreturn]] void RunTimeError(int dosCode, std::string_view op, std::string_view file);
// Writes that line only: for a failure while the run is already ending.
void ReportRunTimeError(int dosCode, std::string_view op, std::string_view file);
// Maps an errno value of a failed operation to a DOS error number.
int DosErrorFromErrno(int err, bool writing);

}  // namespace platform
