// The buffered output file. Writes go through platform::OutFile, which checks
// every write, so a full disk can never pass for a complete file.
#include "run/outfile.h"

#include <string>
#include <vector>

#include "platform/host.h"
#include "run/runstate.h"

namespace driver {

namespace {

struct BufferedOutFile {
  platform::OutFile file;
  std::vector<char> buffer;    // exists only while the file is open
  std::uint64_t position = 0;  // file offset of the buffer's first byte
  std::uint32_t count = 0;
};

BufferedOutFile out;
// The temporary file this run created last; only that one may be deleted.
std::string ownTempFile;

void TakeBuffer(std::uint64_t position) {
  out.buffer.assign(kOutBlockSize + 2, '\0');
  out.position = position;
  out.count = 0;
}

void WriteBlock(const char* data, std::size_t n) {
  out.file.Seek(out.position);
  out.file.Write(data, n);
  out.position += n;
}

}  // namespace

void OutCreate(std::string_view name) {
  if (out.file.IsOpen()) OutClose();
  out.file.Create(name);
  TakeBuffer(0);
}

void OutCreateTemp() {
  if (out.file.IsOpen()) OutClose();
  // Ours even when the names were drawn anew since; nobody else's entry is touched.
  if (!ownTempFile.empty()) platform::RemoveFile(ownTempFile);
  // Each failed attempt means someone else's entry holds the name; a handful
  // of draws of four letters cannot all collide unless something is wrong.
  for (int attempt = 0; !out.file.CreateExclusive(TempFileName); ++attempt) {
    if (attempt == 50) platform::RunTimeError(platform::kAccessDenied, "create", TempFileName);
    DrawWorkFileNames();
  }
  ownTempFile = TempFileName;
  TakeBuffer(0);
}

void OutOpenAppend(std::string_view name) {
  if (out.file.IsOpen()) OutClose();
  out.file.OpenAppend(name);
  TakeBuffer(out.file.Size());
}

void OutWrite(std::string_view text) {
  if (!out.file.IsOpen()) platform::RunTimeError(platform::kFileNotOpen, "write", out.file.Name());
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
  if (!out.file.IsOpen()) platform::RunTimeError(platform::kFileNotOpen, "write", out.file.Name());
  if (out.count == 0) return;
  WriteBlock(out.buffer.data(), out.count);
  out.count = 0;
}

void OutClose() {
  if (!out.file.IsOpen()) return;
  OutFlush();
  out.buffer.clear();
  out.buffer.shrink_to_fit();
  out.file.Close();
}

bool OutIsOpen() { return out.file.IsOpen(); }

}  // namespace driver
