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
// The scan reads the file in blocks of the window's size, into the window's
// buffer; reading forwards slides the window on by that much. A file that fits
// is then held whole until the next build. A line longer than the window is
// read straight into its result.
constexpr std::size_t kWindowSize = 1024 * 1024;
// Work files up to this size are mapped rather than read.
constexpr std::uint64_t kMappedAtMost = 64 * 1024 * 1024;
// At most this many bytes of bracket lines are held from the scan.
constexpr std::size_t kHeldTextAtMost = 1024 * 1024;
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
  bool endsWithLineEnd = true;     // whether the last byte of the file is an LF
  bool wholeFileInWindow = false;  // the scan's one block was the whole file and is still there
  bool ownWorkFile = false;        // the text file is a work file of this run: it may be mapped
  bool textInMemory = false;       // the text is memoryText, not a file
  std::string_view memoryText;
  std::int64_t scannedSize = 0;
  // Lines that hold a "[", noted by the scan (where headers can be), as long
  // as there are few enough to keep; otherwise bracketLinesKept is false.
  std::vector<std::int32_t> bracketLines;
  bool bracketLinesKept = false;
  // The stored bytes of bracket lines that the scan saw whole, so that the
  // section pass needs neither the index nor the text file again.
  struct HeldLine {
    std::int32_t line;
    std::size_t at;      // in heldText
    std::size_t length;
  };
  std::vector<HeldLine> heldLines;
  std::string heldText;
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
// A work file of this run, mapped from its build on; the window then.
xDos::MappedFile mappedText;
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

// Whether the whole text is at hand without reads: in memory or mapped.
bool WholeTextHeld() { return state.textInMemory || mappedText.IsMapped(); }

// The bytes of the window: the text in memory, the mapped work file, or the
// window's buffer.
const char* WindowData() {
  if (state.textInMemory) return state.memoryText.data();
  return mappedText.IsMapped() ? mappedText.Data() : reading.window.data();
}

// The text file, opened on first use: while the window holds the whole file
// an open period may need no file access at all.
xDos::InFile& Text() {
  if (!reading.text.IsOpen()) reading.text.Open(state.textName);
  return reading.text;
}

// Reads from the text file at offset until n bytes are in or the file ends.
std::size_t ReadTextAt(std::int64_t offset, char* buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const std::size_t r = Text().ReadAt(buf + got, n - got, static_cast<std::uint64_t>(offset) + got);
    if (r == 0) break;
    got += r;
  }
  return got;
}

// Makes the window hold the bytes from start to end (at most a window's
// size). Moving forwards, the part already held is kept and the file is read
// on from where the window ends, so a pass over the file is one sequential
// stream of large reads, none of them repeated.
void LoadWindow(std::int64_t start, std::int64_t end) {
  if (start >= reading.windowStart && end <= reading.windowEnd) return;
  if (WholeTextHeld()) return;   // the mapping or the memory is all there is
  state.wholeFileInWindow = false;
  const auto size = static_cast<std::int64_t>(reading.window.size());
  std::int64_t from = start;
  std::int64_t kept = 0;
  if (reading.windowStart >= 0 && start >= reading.windowStart && start <= reading.windowEnd) {
    kept = reading.windowEnd - start;
    std::memmove(reading.window.data(), reading.window.data() + (start - reading.windowStart),
                 static_cast<std::size_t>(kept));
  } else if (start < reading.windowStart) {
    // Moving backwards, end the window at the line so that scrolling up reuses it.
    from = std::max<std::int64_t>(0, end - size);
  }
  const std::size_t got =
      ReadTextAt(from + kept, reading.window.data() + kept, static_cast<std::size_t>(size - kept));
  reading.windowStart = from;
  reading.windowEnd = from + kept + static_cast<std::int64_t>(got);
}

// The stored bytes of line n, line end included.
std::string ReadStoredLine(std::int32_t n) {
  if (!reading.open) xError::XError(xError::kText, "Use OpenTextBase !\a");
  if (n < 1 || n > state.lineCount) return {};
  if (!state.heldLines.empty()) {
    const auto held = std::lower_bound(state.heldLines.begin(), state.heldLines.end(), n,
                                       [](const TextBaseState::HeldLine& h, std::int32_t line) { return h.line < line; });
    if (held != state.heldLines.end() && held->line == n) return state.heldText.substr(held->at, held->length);
  }
  const auto bounds = LineBounds(n);
  if (!bounds) return {};
  const auto [start, end] = *bounds;
  if (end <= start) return {};
  const auto length = static_cast<std::size_t>(end - start);

  if (!WholeTextHeld() && length > reading.window.size()) {
    std::string line(length, '\0');
    line.resize(ReadTextAt(start, line.data(), length));
    return line;
  }
  LoadWindow(start, end);
  // A file that shrank since the build gives what is left of the line.
  const std::int64_t available = std::min(end, reading.windowEnd) - start;
  if (available <= 0) return {};
  return std::string(WindowData() + (start - reading.windowStart),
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
  mappedText.Unmap();
  state = TextBaseState{};
}

void SetIndexFile(const std::string& name) { state.indexName = name; }

void RemoveIndexFile() {
  if (state.ownIndexFile.empty()) return;
  xDos::DeleteFile(state.ownIndexFile);
  state.ownIndexFile.clear();
}

void SetIndexNameDrawer(IndexNameDrawer draw) { drawIndexName = draw; }

void SetTextFile(const std::string& name, bool ownWorkFile) {
  state.textName = name;
  state.ownWorkFile = ownWorkFile;
  state.wholeFileInWindow = false;
  state.textInMemory = false;
  state.memoryText = {};
  mappedText.Unmap();
  if (!xDos::FileExists(name)) xError::XError(xError::kText, "Datei : " + name + " nicht gefunden.");
}

void SetTextBytes(const std::string& name, std::string_view bytes) {
  state.textName = name;
  state.ownWorkFile = false;
  state.wholeFileInWindow = false;
  state.textInMemory = true;
  state.memoryText = bytes;
  mappedText.Unmap();
}

bool TextInMemory() { return state.textInMemory; }

void SetMemoryIndex(bool memory) { state.memoryMode = memory; }

bool UsesDiskIndex() { return !state.memoryMode; }

void BuildTextIndex() {
  if (reading.open) CloseTextBase();
  state.table.clear();
  RemoveIndexFile();

  xDos::InFile text;
  if (!state.textInMemory) text.Open(state.textName);
  IndexWriter writer;
  if (state.memoryMode)
    state.table.reserve(kMemoryEntries);
  else
    writer.CreateFile();

  // A text in memory or a work file of this run (mapped) is one block that
  // needs no copy, which then serves as the window until the next build.
  // Anything else is read
  // into the window's buffer, kept from one build to the next: a build per
  // batch line would otherwise clear a fresh buffer each time.
  mappedText.Unmap();
  std::vector<char>& buffer = reading.window;
  buffer.resize(kWindowSize);
  const char* block = buffer.data();
  std::size_t got = 0;
  if (state.textInMemory) {
    block = state.memoryText.data();
    got = state.memoryText.size();
    state.wholeFileInWindow = true;
  } else if (state.ownWorkFile && text.Size() <= kMappedAtMost && mappedText.Map(state.textName)) {
    block = mappedText.Data();
    got = mappedText.Size();
    state.wholeFileInWindow = true;
  } else {
    got = ReadFull(text, buffer.data(), buffer.size());
    state.wholeFileInWindow = got < buffer.size();
  }
  state.byteOrderMark.clear();
  if (got >= kBom.size() && std::memcmp(block, kBom.data(), kBom.size()) == 0)
    state.byteOrderMark = kBom;
  state.lineEnd.clear();

  std::int64_t blockStart = 0;
  std::int64_t lineEnds = 0;
  bool previousWasCr = false;  // last byte of the previous block
  writer.Add(static_cast<std::int64_t>(state.byteOrderMark.size()));
  state.hasCtrlZ = false;
  state.endsWithLineEnd = true;
  state.bracketLines.clear();
  state.bracketLinesKept = true;
  state.heldLines.clear();
  state.heldText.clear();
  std::int64_t lineStart = static_cast<std::int64_t>(state.byteOrderMark.size());
  auto noteBracketLine = [&](std::int64_t line) {
    if (!state.bracketLinesKept || (!state.bracketLines.empty() && state.bracketLines.back() == line)) return;
    if (state.bracketLines.size() == kMemoryEntries) {
      state.bracketLinesKept = false;
      std::vector<std::int32_t>().swap(state.bracketLines);
      std::vector<TextBaseState::HeldLine>().swap(state.heldLines);
      std::string().swap(state.heldText);
      return;
    }
    state.bracketLines.push_back(static_cast<std::int32_t>(line));
  };
  while (got > 0) {
    if (!state.hasCtrlZ && std::memchr(block, '\x1A', got) != nullptr) state.hasCtrlZ = true;
    const char* p = block;
    const char* const stop = p + got;
    auto nextBracket = [&](const char* from) {
      return state.bracketLinesKept ? static_cast<const char*>(std::memchr(from, '[', stop - from)) : nullptr;
    };
    const char* bracket = nextBracket(p);
    while (const char* lf = static_cast<const char*>(std::memchr(p, '\n', stop - p))) {
      if (bracket != nullptr && bracket < lf) {
        noteBracketLine(lineEnds + 1);
        bracket = nextBracket(lf + 1);
        // Held when the whole line is in this block and there is room.
        const std::int64_t end = blockStart + (lf - block) + 1;
        const auto length = static_cast<std::size_t>(end - lineStart);
        if (state.bracketLinesKept && lineStart >= blockStart && state.heldText.size() + length <= kHeldTextAtMost) {
          state.heldLines.push_back({static_cast<std::int32_t>(lineEnds + 1), state.heldText.size(), length});
          state.heldText.append(block + (lineStart - blockStart), length);
        }
      }
      if (state.lineEnd.empty()) {
        const bool cr = lf > block ? lf[-1] == '\r' : previousWasCr;
        state.lineEnd = cr ? "\r\n" : "\n";
      }
      ++lineEnds;
      lineStart = blockStart + (lf - block) + 1;
      writer.AddLineEnd(lineStart);
      p = lf + 1;
    }
    if (bracket != nullptr) noteBracketLine(lineEnds + 1);   // in the line that runs on into the next block
    previousWasCr = block[got - 1] == '\r';
    state.endsWithLineEnd = block[got - 1] == '\n';
    blockStart += static_cast<std::int64_t>(got);
    // A short block was the end of the file, and a held text is the whole of it.
    got = WholeTextHeld() || got < buffer.size() ? 0 : ReadFull(text, buffer.data(), buffer.size());
  }
  writer.Add(blockStart);
  writer.Finish();
  text.Close();

  if (lineEnds >= kMaxLines)
    platform::RunTimeError(platform::kDiskReadError, "index (too many lines)", state.textName);
  if (state.lineEnd.empty()) state.lineEnd = "\n";
  state.lineCount = static_cast<std::int32_t>(lineEnds + 1);
  state.builtOnDisk = writer.onDisk;
  state.scannedSize = blockStart;
}

void OpenTextBase() {
  if (reading.open) CloseTextBase();
  if (!state.wholeFileInWindow) reading.text.Open(state.textName);
  if (state.builtOnDisk) reading.index.Open(state.indexName);
  reading.window.resize(kWindowSize);
  ResetWindow();
  if (state.wholeFileInWindow) {
    reading.windowStart = 0;
    reading.windowEnd = state.scannedSize;
  }
  reading.open = true;
}

void CloseTextBase() {
  reading.open = false;
  reading.text.Close();
  reading.index.Close();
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
  const auto range = RawLineRange(first, last);
  if (!range) return;
  std::int64_t pos = range->offset;
  const std::int64_t end = range->offset + range->length;
  const auto size = static_cast<std::int64_t>(reading.window.size());
  // Through the window: what it holds goes out as it is, the rest is read on
  // in sequence.
  while (pos < end) {
    LoadWindow(pos, std::min(end, pos + size));
    if (pos < reading.windowStart || pos >= reading.windowEnd) break;  // the file shrank since the build
    const std::int64_t stop = std::min(end, reading.windowEnd);
    const std::string_view bytes(WindowData() + (pos - reading.windowStart),
                                 static_cast<std::size_t>(stop - pos));
    pos = stop;
    if (!state.hasCtrlZ) {
      sink(bytes);
      continue;
    }
    std::string chunk(bytes);
    std::erase(chunk, '\x1A');
    if (!chunk.empty()) sink(chunk);
  }
}

std::optional<ByteRange> RawLineRange(std::int32_t first, std::int32_t last) {
  if (!reading.open) xError::XError(xError::kText, "Use OpenTextBase !\a");
  first = std::max<std::int32_t>(first, 1);
  last = std::min(last, state.lineCount);
  if (first > last) return std::nullopt;
  const auto from = LineBounds(first);
  if (!from) return std::nullopt;
  const std::int64_t start = from->first;
  const auto to = LineBounds(last);
  if (!to || to->second <= start) return std::nullopt;
  return ByteRange{start, to->second - start, last < state.lineCount || state.endsWithLineEnd};
}

bool HoldsCtrlZ() { return state.hasCtrlZ; }

xDos::InFile& TextFile() {
  if (!reading.open) xError::XError(xError::kText, "Use OpenTextBase !\a");
  if (state.textInMemory) xError::XError(xError::kText, "Use TextInMemory !\a");
  return Text();
}

bool LineMayContain(std::int32_t n, char c) {
  if (!reading.open || n < 1 || n > state.lineCount) return true;
  const auto bounds = LineBounds(n);
  if (!bounds) return true;
  const auto [start, end] = *bounds;
  if (start < reading.windowStart || end > reading.windowEnd) {
    if (end - start > static_cast<std::int64_t>(reading.window.size())) return true;
    LoadWindow(start, end);
    if (start < reading.windowStart || end > reading.windowEnd) return true;
  }
  const char* p = WindowData() + (start - reading.windowStart);
  return std::memchr(p, c, static_cast<std::size_t>(end - start)) != nullptr;
}

std::int32_t NextLineMayContain(std::int32_t n, char c) {
  if (n < 1) n = 1;
  if (n > state.lineCount) return state.lineCount + 1;
  if (c == '[' && state.bracketLinesKept) {
    const auto it = std::lower_bound(state.bracketLines.begin(), state.bracketLines.end(), n);
    return it == state.bracketLines.end() ? state.lineCount + 1 : *it;
  }
  if (!reading.open || state.builtOnDisk) {
    while (n <= state.lineCount && !LineMayContain(n, c)) ++n;
    return n;
  }
  // One search through the window for all the lines it holds; the line of a
  // hit comes from the table.
  const std::int64_t fileEnd = state.table[static_cast<std::size_t>(state.lineCount)];
  const auto size = static_cast<std::int64_t>(reading.window.size());
  std::int64_t pos = state.table[static_cast<std::size_t>(n - 1)];
  while (pos < fileEnd) {
    LoadWindow(pos, std::min(fileEnd, pos + size));
    if (pos < reading.windowStart || pos >= reading.windowEnd) break;  // the file shrank since the build
    const std::int64_t stop = std::min(fileEnd, reading.windowEnd);
    const char* from = WindowData() + (pos - reading.windowStart);
    if (const void* hit = std::memchr(from, c, static_cast<std::size_t>(stop - pos))) {
      const std::int64_t at = pos + (static_cast<const char*>(hit) - from);
      const auto line = std::upper_bound(state.table.begin(), state.table.begin() + state.lineCount, at);
      return static_cast<std::int32_t>(line - state.table.begin());
    }
    pos = stop;
  }
  return state.lineCount + 1;
}

const std::string& FileLineEnd() { return state.lineEnd; }

const std::string& ByteOrderMark() { return state.byteOrderMark; }

void ReleaseTextIndex() {
  if (state.builtOnDisk) return;
  // The room is kept: a batch builds an index per line, and giving the
  // table back each time costs the heap a shrink and a growth per line.
  state.table.clear();
}

}  // namespace xText
