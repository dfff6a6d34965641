// The host's files: handles with checked reads and writes, the queries that
// never end the run, and the append of one whole record to a shared file.
// Above support/ these are reached through xDos (support/dos.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace platform {

// "\" and "/" both separate directories.
std::string HostPath(std::string_view name);

// The path a write to `path` goes to: symbolic links followed to the file
// they lead to, or to where a new file goes. A link in a world-writable
// directory with the sticky bit (such as /tmp) that belongs neither to the
// user nor to the directory's owner is not followed: run-time error 5.
std::string ResolveForWriting(const std::string& path);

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
  // Reads at offset without moving the file's position (no seek needed).
  std::size_t ReadAt(void* buf, std::size_t n, std::uint64_t offset);
  // Reads until n bytes are in or the file ends; the count read.
  std::size_t ReadFull(void* buf, std::size_t n);
  // The same at offset; a file that ends before is a disk read error.
  void ReadFullAt(void* buf, std::size_t n, std::uint64_t offset);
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
  OutFile(OutFile&& other) noexcept;
  OutFile& operator=(OutFile&& other) noexcept;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  void Create(std::string_view name);       // create or truncate
  // Creates a new file that did not exist, owner read/write only; false when the name is taken.
  bool CreateExclusive(std::string_view name);
  // A work file without a name in the directory `dir`, so that a killed run
  // leaves nothing behind: unnamed where the file system offers it, else
  // created under a name from `draw` and that name removed at once. `label`
  // names it in messages.
  void CreateUnnamed(std::string_view dir, const std::function<std::string()>& draw, std::string_view label);
  // A name that opens the file for reading while it is open here, also
  // when it has no name of its own.
  std::string ReadablePath() const;
  bool IsOpen() const { return fd_ >= 0; }
  void Write(const void* data, std::size_t n);
  void Write(std::string_view s) { Write(s.data(), s.size()); }
  // Writes `length` bytes of `in` from `offset` on at the file's position,
  // copied by the kernel where it can; the position of `in` does not move.
  void CopyFrom(InFile& in, std::uint64_t offset, std::uint64_t length);
  void Seek(std::uint64_t offset);
  std::uint64_t Size();
  void Sync();
  void Close();
  const std::string& Name() const { return name_; }

 private:
  int fd_ = -1;
  std::string name_;
};

// Tests: as on a file system that offers no unnamed files, so that work
// files and new versions take the named way.
void SetUnnamedFilesForTests(bool offered);

// Reading a piece of a file through a read-only mapping, for a file that
// somebody else may shorten meanwhile (locks are only advisory). A page that
// then lies beyond the file's end would fault; while the piece is visited it
// reads as zeros instead, and the result says that what visit saw is void.
enum class MappedVisit {
  kDone,
  kUnmappable,   // nothing was visited: the caller reads the piece instead
  kShortened,    // the file ended inside the piece while visit ran
};
// Maps `length` bytes of `file` from `offset` on (a multiple of
// MappingGranularity()) and passes them to visit, then unmaps them.
MappedVisit VisitMapped(const InFile& file, std::uint64_t offset, std::size_t length,
                        const std::function<void(const char* data, std::size_t size)>& visit);
std::size_t MappingGranularity();
// Called with the file's name once the piece is mapped, before visit (tests:
// shortening the file there makes the fault certain).
using MappedVisitHook = void (*)(const std::string& name);
void SetMappedVisitHookForTests(MappedVisitHook hook);

std::string ReadWholeFile(std::string_view name);   // run-time error when unreadable

// Appends `record` to the file in one write while holding the file's lock, so
// runs that share the file never mix or lose records. When this call creates
// the file, `firstRecord` goes before the record; when the file's last byte
// is no LF, `lineEnd` goes first, so that no record joins a last line. A
// write that does not go through whole is taken back and is a run-time error.
void AppendRecord(std::string_view name, std::string_view record, std::string_view firstRecord = {},
                  std::string_view lineEnd = {});

// Records written to a file that is no regular file (a pipe, terminal, FIFO
// or device): it is opened once and gets plain writes; it is never read,
// sized or locked. Opening a FIFO without a reader is a run-time error at
// once, never a wait for one; so is a failed write.
class RecordStream {
 public:
  RecordStream() = default;
  RecordStream(const RecordStream&) = delete;
  RecordStream& operator=(const RecordStream&) = delete;
  ~RecordStream();
  void Open(std::string_view name);
  bool IsOpen() const { return fd_ >= 0; }
  void Write(std::string_view record);
  void Close();   // errors are no longer of interest here

 private:
  int fd_ = -1;
  std::string name_;
};

// The standard streams as the data of a command ("@-"). Standard output: a
// reader that went away stops the output without ending the run; any other
// failed write is a run-time error. Standard input is read to its end.
void WriteStandardOutput(std::string_view bytes);
std::string ReadStandardInput();

// Queries that never end the run.
bool PathExists(std::string_view name);      // `*` and `?` match as the shell's glob does; any kind of entry
bool IsDirectory(std::string_view path);
bool IsRegularFile(std::string_view path);   // a link counts as what it leads to
std::uint16_t Attributes(std::string_view name);   // bit 0 read-only, bit 1 hidden, bit 4 directory
std::int64_t FileSize(std::string_view name);      // -1 when missing
bool RemoveFile(std::string_view name);
// Whether both names lead to one existing file (links followed).
bool IsSameFile(std::string_view a, std::string_view b);
std::int64_t FreeBytesHere();                      // capped at 2,147,483,647; -1 when unknown

}  // namespace platform
