// The host services: files, directories, environment, clock, processes,
// speaker and printer. The only code above this layer that may touch the
// operating system is in platform/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
// Maps an errno value of a failed operation to a DOS error number.
int DosErrorFromErrno(int err, bool writing);

// "\" and "/" both separate directories.
std::string HostPath(std::string_view name);

// A file opened for reading; every failure is a run-time error.
class InFile {
 public:
  InFile() = default;
  explicit InFile(std::string_view name) { Open(name); }
  ~InFile();
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;
  void Open(std::string_view name);
  bool IsOpen() const { return fd_ >= 0; }
  std::size_t Read(void* buf, std::size_t n);      // 0 at end of file
  void Seek(std::uint64_t offset);
  std::uint64_t Size();
  void Close();
  const std::string& Name() const { return name_; }
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  std::string name_;
};

// A file opened for writing; every write is checked, a short write is an error.
class OutFile {
 public:
  OutFile() = default;
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  void Create(std::string_view name);       // create or truncate
  // Create if missing, position at end. Should a write fail, the file is cut
  // back to the size it had here, so a failed append leaves no partial line.
  void OpenAppend(std::string_view name);
  // Creates a new file that did not exist, owner read/write only; false when the name is taken.
  bool CreateExclusive(std::string_view name);
  bool IsOpen() const { return fd_ >= 0; }
  void Write(const void* data, std::size_t n);
  void Write(std::string_view s) { Write(s.data(), s.size()); }
  void Seek(std::uint64_t offset);
  std::uint64_t Size();
  void Sync();
  void Close();
  const std::string& Name() const { return name_; }

 private:
  int fd_ = -1;
  std::string name_;
  std::int64_t appendBase_ = -1;   // size at OpenAppend; -1 for other files
};

// Whole-file helpers.
std::string ReadWholeFile(std::string_view name);   // run-time error when unreadable
void CopyFileChecked(std::string_view source, std::string_view target);
// Replaces `target` with the bytes of `source` so that target is never left
// half-written: new file beside the target, flushed, permission bits (and owner
// where allowed) taken over, one atomic rename; a symbolic link is replaced at
// its destination. Falls back to a checked copy where the directory cannot take
// a new file. Any failure leaves target as it was and is a run-time error.
void ReplaceFileSafely(std::string_view source, std::string_view target);
// Copies the permission bits of `from` onto `to` (best effort).
void CopyPermissions(std::string_view from, std::string_view to);

// The standard streams as the data of a command ("@-"). Standard output: a
// reader that went away stops the output without ending the run; any other
// failed write is a run-time error. Standard input is read to its end.
void WriteStandardOutput(std::string_view bytes);
std::string ReadStandardInput();

// Queries that never end the run.
bool PathExists(std::string_view name);      // `*` and `?` match as the shell's glob does; any kind of entry
bool IsDirectory(std::string_view path);
std::uint16_t Attributes(std::string_view name);   // bit 0 read-only, bit 1 hidden, bit 4 directory
std::int64_t FileSize(std::string_view name);      // -1 when missing
bool RemoveFile(std::string_view name);
std::int64_t FreeBytesHere();                      // capped at 2,147,483,647; -1 when unknown

// Environment of the process.
std::string GetEnv(std::string_view name);                  // exact name; empty when unset
std::vector<std::string> Environment();                     // NAME=value entries
std::string SelfPath();                                     // the program's own path name

// Clock.
struct LocalTime {
  int year, month, day, hour, minute, second, hundredths, weekday;
};
LocalTime Now();
double MonotonicSeconds();

// Randomness for work-file names.
std::uint32_t RandomNumber();

// Processes.
void RaiseFileLimit(int atLeast);
// Runs interpreter with "-c" and the command; returns its exit status, or a
// non-zero value when it could not be started or was killed.
int RunInterpreter(const std::string& interpreter, const std::string& command);
// Finds an executable along PATH (never the current directory); empty when none.
std::string FindExecutableInPath(std::string_view name);
bool IsExecutableFile(std::string_view path);

// Speaker and delays.
void SleepMilliseconds(int ms);

// Printer LPT1: QUENDAL_LPT1 names a file to append to, otherwise `lp`.
// A failure is an input/output error.
void PrintToLpt1(std::string_view bytes);

}  // namespace platform
