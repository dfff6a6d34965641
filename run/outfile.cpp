// The buffered output file. Writes are checked by the host layer, so a full
// disk can never pass for a complete file.
#include "run/outfile.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "run/runstate.h"

namespace run {

namespace {

struct BufferedOutFile {
  xDos::OutFile plain;
  xDos::NewVersion version;
  bool isVersion = false;
  bool isWork = false;         // a plain work file that OutCommit only closes
  std::string* memory = nullptr;   // the content's buffer while it is held in memory
  std::uint64_t memoryAtMost = 0;
  WorkNameDrawer drawWorkName;     // where memory content moves on to
  std::string name;
  std::string workFile;        // the name of a work file, once there is one
  std::vector<char> buffer;    // exists only while the file is open
  std::uint32_t count = 0;
};

BufferedOutFile out;

bool IsOpen() {
  if (out.memory != nullptr) return true;
  return out.isVersion ? out.version.IsOpen() : out.plain.IsOpen();
}

void TakeBuffer() {
  out.buffer.assign(kOutBlockSize + 2, '\0');
  out.count = 0;
}

void WriteBlock(const char* data, std::size_t n) {
  if (out.isVersion)
    out.version.Write(data, n);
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

void StartWorkFile(const WorkNameDrawer& draw) {
  out.isVersion = false;
  out.isWork = false;
  // Created here rather than opened with truncation, which would make ext4
  // write the file out on its close. A name taken by somebody's entry is
  // never touched: another is drawn.
  for (int attempt = 0;; ++attempt) {
    out.name = draw();
    if (out.plain.CreateExclusive(out.name)) break;
    if (attempt == 50) platform::RunTimeError(platform::kAccessDenied, "create", out.name);
  }
  out.isWork = true;
  out.workFile = out.name;
  TakeBuffer();
}

// Memory content that would grow beyond its bound moves on into a work file.
void MakeRoomInMemory(std::uint64_t more) {
  if (out.memory == nullptr || out.memory->size() + more <= out.memoryAtMost) return;
  std::string* held = out.memory;
  out.memory = nullptr;
  StartWorkFile(out.drawWorkName);
  out.plain.Write(held->data(), held->size());
  std::string().swap(*held);
}

}  // namespace

void OutCreate(std::string_view name) {
  if (IsOpen()) OutClose();
  out.isVersion = false;
  out.isWork = false;
  out.workFile.clear();
  out.name = std::string(name);
  out.plain.Create(name);
  TakeBuffer();
}

void OutCreateVersion(std::string_view target, xDos::ReplaceRules rules) {
  if (IsOpen()) OutClose();
  out.isVersion = true;
  out.isWork = false;
  out.workFile.clear();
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

void OutCreateWork(const WorkNameDrawer& draw) {
  if (IsOpen()) OutClose();
  out.workFile.clear();
  StartWorkFile(draw);
}

void OutCreateMemory(std::string& into, std::uint64_t atMost, const WorkNameDrawer& draw) {
  if (IsOpen()) OutClose();
  out.isVersion = false;
  out.isWork = false;
  out.workFile.clear();
  out.name = "memory";
  into.clear();
  out.memory = &into;
  out.memoryAtMost = atMost;
  out.drawWorkName = draw;
}

const std::string& OutWorkFile() { return out.workFile; }

bool OutInMemory() { return out.memory != nullptr; }

void OutAbandonWork() {
  if (out.memory != nullptr) {
    out.memory = nullptr;
    return;
  }
  if (!out.isWork || !out.plain.IsOpen()) return;
  // What is still in the buffer is dropped with the file, not written.
  out.count = 0;
  OutClose();
  out.isWork = false;
  xDos::DeleteFile(out.workFile);
}

void OutCopyFrom(xDos::InFile& in, std::uint64_t offset, std::uint64_t length) {
  if (!IsOpen() || !(out.isVersion || out.isWork || out.memory))
    platform::RunTimeError(platform::kFileNotOpen, "write", out.name);
  MakeRoomInMemory(length);
  if (out.memory != nullptr) {
    std::string& bytes = *out.memory;
    const std::size_t at = bytes.size();
    bytes.resize(at + length);
    std::size_t got = 0;
    while (got < length) {
      const std::size_t r = in.ReadAt(bytes.data() + at + got, length - got, offset + got);
      if (r == 0) platform::RunTimeError(platform::kDiskReadError, "read", in.Name());
      got += r;
    }
    return;
  }
  OutFlush();
  if (out.isWork)
    out.plain.CopyFrom(in, offset, length);
  else
    out.version.CopyFrom(in.Descriptor(), offset, length, in.Name());
}

void OutWrite(std::string_view text) {
  if (!IsOpen()) platform::RunTimeError(platform::kFileNotOpen, "write", out.name);
  MakeRoomInMemory(text.size());
  if (out.memory != nullptr) {
    out.memory->append(text);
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
  if (out.memory != nullptr || out.count == 0) return;
  WriteBlock(out.buffer.data(), out.count);
  out.count = 0;
}

void OutCommit() {
  if (!IsOpen() || !(out.isVersion || out.isWork || out.memory))
    platform::RunTimeError(platform::kFileNotOpen, "write", out.name);
  if (out.memory != nullptr) {
    out.memory = nullptr;
    return;
  }
  OutFlush();
  out.buffer.clear();
  out.buffer.shrink_to_fit();
  if (out.isWork) {
    out.isWork = false;
    out.plain.Close();
    return;
  }
  out.version.Commit();
}

void OutClose() {
  if (!IsOpen()) return;
  if (out.memory != nullptr) {
    out.memory = nullptr;
    return;
  }
  if (out.isVersion)
    out.version.Abandon();
  else
    OutFlush();
  out.buffer.clear();
  out.buffer.shrink_to_fit();
  out.count = 0;
  if (!out.isVersion) out.plain.Close();
}

bool OutIsOpen() { return IsOpen(); }

}  // namespace run
