// The drafts of a dry run and the record of a run's changes, on Linux:
// drafts are memfd files (memory) or O_TMPFILE files (no name to leave
// behind), and both open and closed through descriptors only.
#include "platform/runchanges.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/copyrange.h"
#include "platform/errors.h"
#include "platform/fdio.h"

namespace platform {

namespace {

struct ChangedFile {
  std::string key;
  std::string given;
  int before = -1;   // the state before the run; -1: there was no file
  int after = -1;
  bool shown = true;
};

ChangeModes modes;
std::vector<ChangedFile> changed;   // in the order of the first change

// One name for one file however it is written: links and "." followed; a
// file that does not exist yet by its directory's real path.
std::string KeyOf(const std::string& path) {
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) != nullptr) return real;
  const std::string dir = fdio::DirectoryOf(path);
  if (realpath(dir.c_str(), real) != nullptr) return std::string(real) + "/" + fdio::BaseNameOf(path);
  return path;
}

ChangedFile* Find(const std::string& key) {
  for (ChangedFile& f : changed)
    if (f.key == key) return &f;
  return nullptr;
}

void CloseAll() {
  for (ChangedFile& f : changed) {
    if (f.before >= 0) close(f.before);
    if (f.after >= 0) close(f.after);
  }
  changed.clear();
}

std::uint64_t SizeOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) RunTimeError(DosErrorFromErrno(errno, false), "size", "draft");
  return static_cast<std::uint64_t>(st.st_size);
}

// A state's bytes: mapped, which spares copying two whole files for one
// diff; read where the file cannot be mapped. Every state is this run's own
// draft or a file under its lock until now.
class StateBytes {
 public:
  explicit StateBytes(int fd) {
    if (fd < 0) return;
    const std::uint64_t size = SizeOf(fd);
    if (size == 0) return;
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      map_ = p;
      size_ = size;
      return;
    }
    read_ = ReadAll(fd);
  }
  ~StateBytes() {
    if (map_ != nullptr) munmap(map_, size_);
  }
  StateBytes(const StateBytes&) = delete;
  StateBytes& operator=(const StateBytes&) = delete;
  std::string_view View() const { return map_ ? std::string_view(static_cast<const char*>(map_), size_) : read_; }

 private:
  static std::string ReadAll(int fd);
  void* map_ = nullptr;
  std::uint64_t size_ = 0;
  std::string read_;
};

std::string StateBytes::ReadAll(int fd) {
  std::string bytes(SizeOf(fd), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t r = pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) RunTimeError(kDiskReadError, "read", "draft");
    got += static_cast<std::size_t>(r);
  }
  return bytes;
}

// A copy of the file behind fd, in memory or in the work directory by size.
int Snapshot(int fd) {
  const std::uint64_t size = SizeOf(fd);
  int copy = NewDraftFile();
  CopyFileRange(fd, 0, size, copy, 0, "file", "draft");
  if (size > modes.memoryBound) copy = MoveDraftToDisk(copy, size);
  return copy;
}

}  // namespace

void SetChangeModes(const ChangeModes& m) {
  CloseAll();
  modes = m;
}

bool DryRun() { return modes.dryRun; }
bool RecordingChanges() { return modes.recordChanges; }
std::uint64_t DraftMemoryBound() { return modes.memoryBound; }

int DraftOf(const std::string& path) {
  if (!modes.dryRun || changed.empty()) return -1;
  const ChangedFile* f = Find(KeyOf(path));
  return f ? f->after : -1;
}

std::uint64_t DraftSize(int draft) { return SizeOf(draft); }

int ReopenForReading(int fd) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int again = fdio::OpenRetrying(self.c_str(), O_RDONLY);
  if (again < 0) RunTimeError(DosErrorFromErrno(errno, false), "open", "draft");
  return again;
}

int NewDraftFile() {
  const int fd = memfd_create("quendal-draft", MFD_CLOEXEC);
  if (fd < 0) RunTimeError(DosErrorFromErrno(errno, true), "create", "draft");
  return fd;
}

int MoveDraftToDisk(int draft, std::uint64_t size) {
  const int fd = fdio::OpenRetrying(modes.workDirectory.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (fd < 0) fdio::OpenFailed(errno, "create", modes.workDirectory, true);
  CopyFileRange(draft, 0, size, fd, 0, "draft", modes.workDirectory);
  if (lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0) RunTimeError(DosErrorFromErrno(errno, true), "seek", "draft");
  close(draft);
  return fd;
}

void NoteChange(const std::string& path, const std::string& givenName, int oldFd, bool oldWillBeOverwritten,
                bool shown) {
  const std::string key = KeyOf(path);
  if (Find(key) != nullptr) return;
  ChangedFile f;
  f.key = key;
  f.given = givenName;
  f.shown = shown;
  if (oldFd >= 0) f.before = oldWillBeOverwritten ? Snapshot(oldFd) : fcntl(oldFd, F_DUPFD_CLOEXEC, 0);
  changed.push_back(std::move(f));
}

void NoteNewState(const std::string& path, int fd) {
  ChangedFile* f = Find(KeyOf(path));
  if (f == nullptr) {
    close(fd);
    return;
  }
  if (f->after >= 0) close(f->after);
  f->after = fd;
}

void WriteChangesAsDiff(const DiffSink& out) {
  for (const ChangedFile& f : changed) {
    if (!f.shown || f.after < 0) continue;
    const StateBytes before(f.before), after(f.after);
    WriteUnifiedDiff(f.before >= 0 ? f.given : "/dev/null", f.given, before.View(), after.View(), out);
  }
}

}  // namespace platform
