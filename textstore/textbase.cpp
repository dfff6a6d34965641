// The text base: one scan of a text file records where every line starts,
// in a memory table or, for files beyond 10,001 lines, in an index file;
// lines are then read back by number through a window of the file.
#include "textstore/textbase.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "support/dos.h"
#include "support/xerror.h"

namespace xText {

namespace {

// The memory table holds the starts of up to 10,001 lines plus the file size.
constexpr std::size_t kMemoryEntries = 10002;
constexpr std::size_t kScanBlock = 256 * 1024;
// A line longer than the window is read straight into its result.
constexpr std::size_t kWindowSize = 64 * 1024;
// Index records are written and cached in blocks of this many.
constexpr std::size_t kRecordBlock = 8192;
// Records are 64-bit little-endian offsets, so no file size needs a check.
constexpr std::size_t kRecordSize = 8;
constexpr std::int64_t kMaxLines = 2147483647;

const std::string kBom = "\xEF\xBB\xBF";

struct TextBaseState {
  std::string textName;
  std::string indexName;
  std::string ownIndexFile;        // the index file this run created; no other is ever removed
  bool memoryMode = false;         // mode for the next build; once disk, stays disk
  bool builtOnDisk = false;        // where the index of the last build lives
  std::int32_t lineCount = 1;
  std::vector<std::int64_t> table;  // memory index: entry k - 1 starts line k
  std::string lineEnd = "\n";
  std::string byteOrderMark;
  bool hasCtrlZ = false;           // whether any byte of the file is a Ctrl-Z
};

// What exists between OpenTextBase and CloseTextBase.
struct ReadState {
  bool open = false;
  xDos::InFile text;
  xDos::InFile index;
  std::vector<char> window;
  std::int64_t windowStart = -1;
  std::int64_t windowEnd = 0;
  std::vector<std::int64_t> records;  // cached index records from firstRecord on
  std::int64_t firstRecord = -1;
};

TextBaseState state;
ReadState reading;
// Wiring set once by the driver; a reset of the text base keeps it.
IndexNameDrawer drawIndexName = nullptr;


std::int64_t GetRecord(const unsigned char* p) {
  std::uint64_t v = 0;
  for (std::size_t i = kRecordSize; i-- > 0;) v = (v << 8) | p[i];
  return static_cast<std::int64_t>(v);
}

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

// Collects line starts during a build, in the memory table or as index
// records written block by block.
struct IndexWriter {
  bool onDisk = false;
  xDos::OutFile file;
  std::vector<unsigned char> pending;   // kRecordBlock records, `used` bytes of them filled
  std::size_t used = 0;

  void CreateFile() {
    for (int attempt = 0;; ++attempt) {
      if (file.CreateExclusive(state.indexName)) {
        state.ownIndexFile = state.indexName;
        break;
      }
      // The name is held by an entry that could not be removed; a fresh name
      // is safer than writing through whatever sits there.
      if (drawIndexName == nullptr || attempt >= 100)
        platform::RunTimeError(platform::kAccessDenied, "create", state.indexName);
      state.indexName = drawIndexName();
    }
    onDisk = true;
    pending.assign(kRecordBlock * kRecordSize, 0);
    used = 0;
    Put(0);  // record 0 is reserved, so record k starts line k
  }

  void Put(std::int64_t value) {
    auto v = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < kRecordSize; ++i, v >>= 8) pending[used + i] = static_cast<unsigned char>(v & 0xFF);
    used += kRecordSize;
  }

  void Add(std::int64_t offset) {
    if (!onDisk) {
      state.table.push_back(offset);
      return;
    }
    if (used == pending.size()) Flush();
    Put(offset);
  }

  // A line end recorded into the last table entry means the file has more
  // lines than memory holds.
  void AddLineEnd(std::int64_t offset) {
    Add(offset);
    if (!onDisk && state.table.size() == kMemoryEntries) {
      CreateFile();
      for (const std::int64_t start : state.table) Add(start);
      std::vector<std::int64_t>().swap(state.table);
      state.memoryMode = false;
    }
  }

  void Flush() {
    if (used == 0) return;
    file.Write(pending.data(), used);
    used = 0;
  }

  void Finish() {
    if (!onDisk) return;
    Flush();
    file.Close();
  }
};

void ResetWindow() {
  reading.windowStart = -1;
  reading.windowEnd = 0;
  reading.firstRecord = -1;
  reading.records.clear();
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
    for (std::size_t i = 0; i < have; ++i) reading.records[i] = GetRecord(&bytes[i * kRecordSize]);
    reading.firstRecord = from;
  }
  const std::int64_t at = n - reading.firstRecord;
  return std::make_pair(reading.records[at], reading.records[at + 1]);
}

// The stored bytes of line n, line end included.
std::string ReadStoredLine(std::int32_t n) {
  if (!reading.open) xError::XError(xError::kText, "Use OpenTextBase !\a");
  if (n < 1 || n > state.lineCount) return {};
  const auto bounds = LineBounds(n);
  if (!bounds) return {};
  const auto [start, end] = *bounds;
  if (end <= start) return {};
  const auto length = static_cast<std::size_t>(end - start);

  if (length > reading.window.size()) {
    std::string line(length, '\0');
    reading.text.Seek(static_cast<std::uint64_t>(start));
    line.resize(ReadFull(reading.text, line.data(), length));
    return line;
  }
  if (start < reading.windowStart || end > reading.windowEnd) {
    std::int64_t from = start;
    if (start < reading.windowStart)
      from = std::max<std::int64_t>(0, end - static_cast<std::int64_t>(reading.window.size()));
    reading.text.Seek(static_cast<std::uint64_t>(from));
    const std::size_t got = ReadFull(reading.text, reading.window.data(), reading.window.size());
    reading.windowStart = from;
    reading.windowEnd = from + static_cast<std::int64_t>(got);
  }
  // A file that shrank since the build gives what is left of the line.
  const std::int64_t available = std::min(end, reading.windowEnd) - start;
  if (available <= 0) return {};
  return std::string(reading.window.data() + (start - reading.windowStart),
                     static_cast<std::size_t>(available));
}

void DropCtrlZ(std::string& s) {
  // The build saw whether the file holds any at all; most files hold none.
  if (state.hasCtrlZ) std::erase(s, '\x1A');
}

}  // namespace

void ResetTextBase() {
  CloseTextBase();
  RemoveIndexFile();
  state = TextBaseState{};
}

void SetIndexFile(const std::string& name) { state.indexName = name; }

void RemoveIndexFile() {
  if (state.ownIndexFile.empty()) return;
  xDos::DeleteFile(state.ownIndexFile);
  state.ownIndexFile.clear();
}

void SetIndexNameDrawer(IndexNameDrawer draw) { drawIndexName = draw; }

void SetTextFile(const std::string& name) {
  state.textName = name;
  if (!xDos::FileExists(name)) xError::XError(xError::kText, "Datei : " + name + " nicht gefunden.");
}

void SetMemoryIndex(bool memory) { state.memoryMode = memory; }

bool UsesDiskIndex() { return !state.memoryMode; }

void BuildTextIndex() {
  if (reading.open) CloseTextBase();
  std::vector<std::int64_t>().swap(state.table);
  RemoveIndexFile();

  xDos::InFile text(state.textName);
  IndexWriter writer;
  if (state.memoryMode)
    state.table.reserve(kMemoryEntries);
  else
    writer.CreateFile();

  std::vector<char> block(kScanBlock);
  std::size_t got = ReadFull(text, block.data(), block.size());
  state.byteOrderMark.clear();
  if (got >= kBom.size() && std::memcmp(block.data(), kBom.data(), kBom.size()) == 0)
    state.byteOrderMark = kBom;
  state.lineEnd.clear();

  std::int64_t blockStart = 0;
  std::int64_t lineEnds = 0;
  bool previousWasCr = false;  // last byte of the previous block
  writer.Add(static_cast<std::int64_t>(state.byteOrderMark.size()));
  state.hasCtrlZ = false;
  while (got > 0) {
    if (!state.hasCtrlZ && std::memchr(block.data(), '\x1A', got) != nullptr) state.hasCtrlZ = true;
    const char* p = block.data();
    const char* const stop = p + got;
    while (const char* lf = static_cast<const char*>(std::memchr(p, '\n', stop - p))) {
      if (state.lineEnd.empty()) {
        const bool cr = lf > block.data() ? lf[-1] == '\r' : previousWasCr;
        state.lineEnd = cr ? "\r\n" : "\n";
      }
      ++lineEnds;
      writer.AddLineEnd(blockStart + (lf - block.data()) + 1);
      p = lf + 1;
    }
    previousWasCr = block[got - 1] == '\r';
    blockStart += static_cast<std::int64_t>(got);
    got = ReadFull(text, block.data(), block.size());
  }
  writer.Add(blockStart);
  writer.Finish();
  text.Close();

  if (lineEnds >= kMaxLines)
    platform::RunTimeError(platform::kDiskReadError, "index (too many lines)", state.textName);
  if (state.lineEnd.empty()) state.lineEnd = "\n";
  state.lineCount = static_cast<std::int32_t>(lineEnds + 1);
  state.builtOnDisk = writer.onDisk;
}

void OpenTextBase() {
  if (reading.open) CloseTextBase();
  reading.text.Open(state.textName);
  if (state.builtOnDisk) reading.index.Open(state.indexName);
  reading.window.assign(kWindowSize, '\0');
  ResetWindow();
  reading.open = true;
}

void CloseTextBase() {
  reading.open = false;
  reading.text.Close();
  reading.index.Close();
  std::vector<char>().swap(reading.window);
  std::vector<std::int64_t>().swap(reading.records);
  ResetWindow();
}

bool IsOpen() { return reading.open; }

std::int32_t LineCount() { return state.lineCount; }

std::string ReadLine(std::int32_t n) {
  std::string line = ReadStoredLine(n);
  if (line.ends_with("\r\n"))
    line.resize(line.size() - 2);
  else if (line.ends_with('\n'))
    line.pop_back();
  DropCtrlZ(line);
  return line;
}

std::string ReadRawLine(std::int32_t n) {
  std::string line = ReadStoredLine(n);
  DropCtrlZ(line);
  return line;
}

void ReadRawLines(std::int32_t first, std::int32_t last,
                  const std::function<void(std::string_view)>& sink) {
  if (!reading.open) xError::XError(xError::kText, "Use OpenTextBase !\a");
  first = std::max<std::int32_t>(first, 1);
  last = std::min(last, state.lineCount);
  if (first > last) return;
  const auto from = LineBounds(first);
  const auto to = LineBounds(last);
  if (!from || !to) return;
  std::int64_t pos = from->first;
  const std::int64_t end = to->second;
  // The copy bypasses the line window, which keeps serving single lines.
  std::vector<char> buf(std::min<std::int64_t>(end - pos, static_cast<std::int64_t>(kScanBlock)));
  reading.text.Seek(static_cast<std::uint64_t>(pos));
  while (pos < end) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - pos, static_cast<std::int64_t>(buf.size())));
    const std::size_t got = ReadFull(reading.text, buf.data(), want);
    if (got == 0) break;  // the file shrank since the build
    pos += static_cast<std::int64_t>(got);
    if (!state.hasCtrlZ) {
      sink(std::string_view(buf.data(), got));
      continue;
    }
    std::string chunk(buf.data(), got);
    std::erase(chunk, '\x1A');
    if (!chunk.empty()) sink(chunk);
  }
}

bool LineMayContain(std::int32_t n, char c) {
  if (!reading.open || n < 1 || n > state.lineCount) return true;
  const auto bounds = LineBounds(n);
  if (!bounds) return true;
  const auto [start, end] = *bounds;
  if (start < reading.windowStart || end > reading.windowEnd) {
    if (end - start > static_cast<std::int64_t>(reading.window.size())) return true;
    ReadStoredLine(n);  // loads the window around the line
    if (start < reading.windowStart || end > reading.windowEnd) return true;
  }
  const char* p = reading.window.data() + (start - reading.windowStart);
  return std::memchr(p, c, static_cast<std::size_t>(end - start)) != nullptr;
}

const std::string& FileLineEnd() { return state.lineEnd; }

const std::string& ByteOrderMark() { return state.byteOrderMark; }

void ReleaseTextIndex() {
  if (state.builtOnDisk) return;
  std::vector<std::int64_t>().swap(state.table);
}

}  // namespace xText
