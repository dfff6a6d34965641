// The buffered output file. Writes are checked by the host layer, so a full
// disk can never pass for a complete file.
#include "run/outfile.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "run/runstate.h"

namespace run {

namespace {

struct BufferedOutFile {
  xDos::OutFile plain;
  xDos::NewVersion version;
  WorkCopy work;               // the state being written, or written and not yet taken
  bool isVersion = false;
  bool isWorkCopy = false;     // writing `work`; OutCommit ends the writing
  bool inMemory = false;       // `work` is held in its bytes
  std::uint64_t memoryAtMost = 0;
  std::string name;
  std::vector<char> buffer;    // exists only while the file is open
  std::uint32_t count = 0;
};

BufferedOutFile out;

bool IsOpen() {
  if (out.isWorkCopy) return true;
  return out.isVersion ? out.version.IsOpen() : out.plain.IsOpen();
}

void TakeBuffer() {
  out.buffer.assign(kOutBlockSize + 2, '\0');
  out.count = 0;
}

void GiveBufferBack() {
  out.buffer.clear();
  out.buffer.shrink_to_fit();
  out.count = 0;
}

void WriteBlock(const char* data, std::size_t n) {
  if (out.isVersion)
    out.version.Write(data, n);
  else if (out.isWorkCopy)
    out.work.file.Write(data, n);
  else
    out.plain.Write(data, n);
}

// The first candidate is the run's own name; every further one is drawn anew,
// because the name before was taken by someone else's entry.
std::string NextWorkFileName(bool& first) {
  if (!first) DrawWorkFileNames();
  first = false;
  return TempFileName;
}

void StartWorkFile() {
  const std::string dir = WorkFileDirectory();
  out.work.file.CreateUnnamed(dir, [dir] { return WorkFileName(dir, ".WRK"); }, dir.empty() ? "." : dir);
  out.inMemory = false;
  TakeBuffer();
}

// Memory content that would grow beyond its bound moves on into a work file.
void MakeRoomInMemory(std::uint64_t more) {
  if (!out.inMemory || out.work.bytes.size() + more <= out.memoryAtMost) return;
  StartWorkFile();
  out.work.file.Write(out.work.bytes.data(), out.work.bytes.size());
  std::string().swap(out.work.bytes);
}

void DropWorkCopy() {
  out.work = WorkCopy{};   // an unnamed work file goes with its descriptor
  out.isWorkCopy = false;
  out.inMemory = false;
  GiveBufferBack();
}

}  // namespace

void OutCreate(std::string_view name) {
  if (IsOpen()) OutClose();
  out.isVersion = false;
  out.name = std::string(name);
  out.plain.Create(name);
  TakeBuffer();
}

void OutCreateVersion(std::string_view target, xDos::ReplaceRules rules) {
  if (IsOpen()) OutClose();
  out.isVersion = true;
  out.name = std::string(target);
  if (rules.linkDirectory.empty()) {
    const std::string work = xDos::HostPath(TempFileName);
    const auto slash = work.rfind('/');
    rules.linkDirectory = slash == std::string::npos ? "." : slash == 0 ? "/" : work.substr(0, slash);
  }
  if (!rules.workFile) {
    auto first = std::make_shared<bool>(true);
    rules.workFile = [first] { return NextWorkFileName(*first); };
  }
  out.version.Open(target, rules);
  TakeBuffer();
}

void OutCreateWorkCopy(WorkCopy room, std::uint64_t atMost, bool onDisk) {
  if (IsOpen()) OutClose();
  out.isVersion = false;
  out.name = "memory";
  out.work = std::move(room);
  out.work.file = xDos::OutFile{};
  out.work.bytes.clear();
  out.isWorkCopy = true;
  out.inMemory = true;
  out.memoryAtMost = atMost;
  if (onDisk) {
    std::string().swap(out.work.bytes);
    StartWorkFile();
  }
}

WorkCopy OutTakeWorkCopy() {
  WorkCopy taken = std::move(out.work);
  out.work = WorkCopy{};
  return taken;
}

bool OutInMemory() { return out.isWorkCopy && out.inMemory; }

void OutAbandonWork() {
  if (out.isWorkCopy) DropWorkCopy();
}

void OutCopyFrom(xDos::InFile& in, std::uint64_t offset, std::uint64_t length) {
  if (!IsOpen() || !(out.isVersion || out.isWorkCopy))
    platform::RunTimeError(platform::kFileNotOpen, "write", out.name);
  MakeRoomInMemory(length);
  if (out.inMemory) {
    std::string& bytes = out.work.bytes;
    const std::size_t at = bytes.size();
    bytes.resize(at + length);
    in.ReadFullAt(bytes.data() + at, length, offset);
    return;
  }
  OutFlush();
  if (out.isWorkCopy)
    out.work.file.CopyFrom(in, offset, length);
  else
    out.version.CopyFrom(in.Descriptor(), offset, length, in.Name());
}

void OutWrite(std::string_view text) {
  if (!IsOpen()) platform::RunTimeError(platform::kFileNotOpen, "write", out.name);
  MakeRoomInMemory(text.size());
  if (out.inMemory) {
    out.work.bytes.append(text);
    return;
  }
  if (text.size() + out.count > kOutBlockSize) OutFlush();
  // A line longer than the whole buffer goes out as a block of its own.
  if (text.size() > kOutBlockSize) {
    WriteBlock(text.data(), text.size());
    return;
  }
  text.copy(out.buffer.data() + out.count, text.size());
  out.count += static_cast<std::uint32_t>(text.size());
}

void OutFlush() {
  if (!IsOpen()) platform::RunTimeError(platform::kFileNotOpen, "write", out.name);
  if (out.inMemory || out.count == 0) return;
  WriteBlock(out.buffer.data(), out.count);
  out.count = 0;
}

bool OutChangesTarget() {
  if (!out.isVersion || !out.version.IsOpen()) return true;
  OutFlush();
  return !out.version.SameAsOld();
}

void OutCommit() {
  if (!IsOpen() || !(out.isVersion || out.isWorkCopy))
    platform::RunTimeError(platform::kFileNotOpen, "write", out.name);
  OutFlush();
  GiveBufferBack();
  if (out.isWorkCopy) {
    // The state waits, open, for OutTakeWorkCopy.
    out.isWorkCopy = false;
    out.inMemory = false;
    return;
  }
  out.version.Commit();
}

void OutClose() {
  if (!IsOpen()) return;
  if (out.isWorkCopy) {
    DropWorkCopy();
    return;
  }
  if (out.isVersion)
    out.version.Abandon();
  else
    OutFlush();
  GiveBufferBack();
  if (!out.isVersion) out.plain.Close();
}

bool OutIsOpen() { return IsOpen(); }

}  // namespace run
