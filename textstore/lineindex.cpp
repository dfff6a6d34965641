// The line index: written by the build, its records read back by number.
#include "textstore/lineindex.h"

#include <algorithm>
#include <bit>
#include <string>
#include <utility>

#include "platform/errors.h"
#include "support/dos.h"

namespace xText {

xDos::OutFile indexFile;

namespace {

std::uint32_t GetRecord(const unsigned char* p) {
  std::uint32_t v = 0;
  for (std::size_t i = kRecordSize; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// Reads until n bytes are in or the file ends; a plain read may stop short.
std::size_t ReadFull(xDos::InFile& file, char* buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const std::size_t r = file.Read(buf + got, n - got);
    if (r == 0) break;
    got += r;
  }
  return got;
}

void IndexWriter::CreateFile() {
  // Where the file system offers no unnamed file, a fresh name that is
  // removed at once; the set name first.
  bool setNameTried = false;
  const auto draw = [&] {
    if (!setNameTried || drawIndexName == nullptr) {
      setNameTried = true;
      return state.indexName;
    }
    return drawIndexName();
  };
  const std::size_t slash = state.indexName.find_last_of("/\\");
  file.CreateUnnamed(slash == std::string::npos ? std::string() : state.indexName.substr(0, slash + 1), draw,
                     state.indexName);
  onDisk = true;
  pending.assign(kWriteBlock, 0);
  used = 0;
  records = 0;
  nextWrap = state.recordSpan;
  state.wrapRecords.clear();
  const std::int64_t reserved = 0;   // record 0, so that record k starts line k
  Put(&reserved, 1);
}

void IndexWriter::Put(const std::int64_t* values, std::size_t n) {
  if (used + n > pending.size()) Flush();
  if (values[n - 1] >= nextWrap) {
    for (std::size_t i = 0; i < n; ++i)
      for (; values[i] >= nextWrap; nextWrap += state.recordSpan) state.wrapRecords.push_back(records + static_cast<std::int64_t>(i));
  }
  const std::int64_t low = state.recordSpan - 1;
  for (std::size_t i = 0; i < n; ++i) pending[used + i] = static_cast<std::uint32_t>(values[i] & low);
  used += n;
  records += static_cast<std::int64_t>(n);
}

void IndexWriter::Add(const std::int64_t* values, std::size_t n, bool lineEnds) {
  if (n == 0) return;
  if (onDisk) {
    Put(values, n);
    return;
  }
  state.table.insert(state.table.end(), values, values + n);
  if (lineEnds && state.table.size() >= kMemoryEntries) {
    CreateFile();
    for (std::size_t at = 0; at < state.table.size(); at += kWriteBlock)
      Put(state.table.data() + at, std::min(kWriteBlock, state.table.size() - at));
    std::vector<std::int64_t>().swap(state.table);
    state.memoryMode = false;
  }
}

void IndexWriter::Flush() {
  if (used == 0) return;
  if constexpr (std::endian::native == std::endian::little) {
    file.Write(pending.data(), used * kRecordSize);
  } else {
    std::vector<unsigned char> bytes(used * kRecordSize);
    for (std::size_t i = 0; i < used; ++i)
      for (std::size_t b = 0; b < kRecordSize; ++b) bytes[i * kRecordSize + b] = static_cast<unsigned char>(pending[i] >> (8 * b));
    file.Write(bytes.data(), bytes.size());
  }
  used = 0;
}

void IndexWriter::Finish() {
  if (!onDisk) return;
  Flush();
  indexFile = std::move(file);
}

// Start offsets of line n and line n + 1; nullopt when no index is held.
std::optional<std::pair<std::int64_t, std::int64_t>> LineBounds(std::int32_t n) {
  if (!state.builtOnDisk) {
    if (state.table.size() <= static_cast<std::size_t>(n)) return std::nullopt;
    return std::make_pair(state.table[n - 1], state.table[n]);
  }
  const std::int64_t first = reading.firstRecord;
  const auto cached = static_cast<std::int64_t>(reading.records.size());
  if (first < 0 || n < first || n + 1 >= first + cached) {
    // Moving backwards, keep the requested records at the block's end so that
    // scrolling up reuses it.
    const std::int64_t total = static_cast<std::int64_t>(state.lineCount) + 2;
    const auto block = static_cast<std::int64_t>(kRecordBlock);
    std::int64_t from = n;
    if (first >= 0 && n < first) from = std::max<std::int64_t>(0, n + 2 - block);
    const std::int64_t count = std::min(block, total - from);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count) * kRecordSize);
    reading.index.Seek(static_cast<std::uint64_t>(from) * kRecordSize);
    const std::size_t got =
        ReadFull(reading.index, reinterpret_cast<char*>(bytes.data()), bytes.size());
    const std::size_t have = got / kRecordSize;
    if (static_cast<std::int64_t>(have) < n + 2 - from)
      platform::RunTimeError(platform::kDiskReadError, "read", reading.index.Name());
    reading.records.resize(have);
    // The high bits: how many 4 GiB marks lie at or before each record.
    const auto& wraps = state.wrapRecords;
    auto wrap = std::upper_bound(wraps.begin(), wraps.end(), from);
    std::int64_t high = (wrap - wraps.begin()) * state.recordSpan;
    for (std::size_t i = 0; i < have; ++i) {
      for (; wrap != wraps.end() && *wrap <= from + static_cast<std::int64_t>(i); ++wrap) high += state.recordSpan;
      reading.records[i] = high + GetRecord(&bytes[i * kRecordSize]);
    }
    reading.firstRecord = from;
  }
  const std::int64_t at = n - reading.firstRecord;
  return std::make_pair(reading.records[at], reading.records[at + 1]);
}

std::optional<std::int64_t> LineStart(std::int32_t n) {
  if (!state.builtOnDisk) {
    if (state.table.size() < static_cast<std::size_t>(n)) return std::nullopt;
    return state.table[n - 1];
  }
  const std::int64_t at = n - reading.firstRecord;
  if (reading.firstRecord >= 0 && at >= 0 && at < static_cast<std::int64_t>(reading.records.size()))
    return reading.records[at];
  // One record, read beside the cached block, which the pass goes on with.
  unsigned char bytes[kRecordSize];
  if (reading.index.ReadAt(bytes, kRecordSize, static_cast<std::uint64_t>(n) * kRecordSize) != kRecordSize)
    platform::RunTimeError(platform::kDiskReadError, "read", reading.index.Name());
  const auto& wraps = state.wrapRecords;
  const auto marks = std::upper_bound(wraps.begin(), wraps.end(), static_cast<std::int64_t>(n)) - wraps.begin();
  return marks * state.recordSpan + GetRecord(bytes);
}

void RemoveIndexFile() { indexFile.Close(); }

void ReleaseTextIndex() {
  // The command is done with the file: its descriptor and lock go.
  CloseSource();
  if (state.builtOnDisk) return;
  // The room is kept: a batch builds an index per line, and giving the
  // table back each time costs the heap a shrink and a growth per line.
  state.table.clear();
}

}  // namespace xText
