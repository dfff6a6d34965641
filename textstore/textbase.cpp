// The text base: one scan of a text file records where every line starts,
// in a memory table or, for files beyond 10,001 lines, in an index file;
// lines are then read back by number through a window of the file.
#include "textstore/textbase.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// Other files beyond the window are scanned through mappings of this size,
// one at a time, so the memory a scan takes does not grow with the file.
constexpr std::uint64_t kMappedPiece = 1024 * 1024;
// At most this many bytes of bracket lines are held from the scan.
constexpr std::size_t kHeldTextAtMost = 1024 * 1024;
// Index records are cached in blocks of this many, and written in blocks of
// the larger number.
constexpr std::size_t kRecordBlock = 8192;
constexpr std::size_t kWriteBlock = 32768;
// Records are the low 32 bits of offsets, little-endian.
constexpr std::size_t kRecordSize = 4;
constexpr std::int64_t kRecordSpan = std::int64_t{1} << 32;
constexpr std::int64_t kMaxLines = 2147483647;

const std::string kBom = "\xEF\xBB\xBF";
const std::string kLf = "\n";
const std::string kCrLf = "\r\n";

struct TextBaseState {
  std::string textName;
  std::string indexName;
  std::string ownIndexFile;        // the index file this run created; no other is ever removed
  bool memoryMode = false;         // mode for the next build; once disk, stays disk
  bool builtOnDisk = false;        // where the index of the last build lives
  std::int32_t lineCount = 1;
  std::vector<std::int64_t> table;  // memory index: entry k - 1 starts line k
  // Disk index: the offsets a record tells apart (4 GiB; less in tests), and
  // the record numbers at which the offsets reach the next multiple of it,
  // in order (a long line may pass several at once).
  std::int64_t recordSpan = kRecordSpan;
  std::vector<std::int64_t> wrapRecords;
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
  // Where the last lookups in bracketLines and heldLines ended, tried first
  // by the next: only a hint.
  std::size_t bracketNext = 0;
  std::size_t heldNext = 0;
};

// Room for the window's bytes that is not cleared when it is made: the
// window is filled before it is read, and clearing a megabyte would cost
// every run the pages, however small its file.
class WindowRoom {
 public:
  void resize(std::size_t n) {
    if (n == size_) return;
    bytes_.reset(new char[n]);
    size_ = n;
  }
  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
};

// What exists between OpenTextBase and CloseTextBase.
struct ReadState {
  bool open = false;
  xDos::InFile text;
  xDos::InFile index;
  WindowRoom window;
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


std::uint32_t GetRecord(const unsigned char* p) {
  std::uint32_t v = 0;
  for (std::size_t i = kRecordSize; i-- > 0;) v = (v << 8) | p[i];
  return v;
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
// records written block by block. A record holds the low 32 bits of its
// offset; the records at which the offsets pass each 4 GiB are kept in
// memory (none for most files), which gives back the high bits.
struct IndexWriter {
  bool onDisk = false;
  xDos::OutFile file;
  std::vector<std::uint32_t> pending;   // disk: kWriteBlock records, `used` of them filled
  std::size_t used = 0;
  std::int64_t records = 0;             // on disk and pending
  std::int64_t nextWrap = 0;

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
    pending.assign(kWriteBlock, 0);
    used = 0;
    records = 0;
    nextWrap = state.recordSpan;
    state.wrapRecords.clear();
    const std::int64_t reserved = 0;   // record 0, so that record k starts line k
    Put(&reserved, 1);
  }

  // Room for n more records at the end of the pending ones; Took says how
  // many were filled. Their offsets stay below nextWrap.
  std::uint32_t* Room(std::size_t n) {
    if (used + n > pending.size()) Flush();
    return pending.data() + used;
  }
  void Took(std::size_t n) {
    used += n;
    records += static_cast<std::int64_t>(n);
  }

  void Put(const std::int64_t* values, std::size_t n) {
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

  // Line starts in file order; lineEnds says they follow line ends, and a
  // line end recorded into the last table entry means the file has more
  // lines than memory holds.
  void Add(const std::int64_t* values, std::size_t n, bool lineEnds) {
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
  void Add(std::int64_t value) { Add(&value, 1, false); }

  void Flush() {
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

// The index of the first entry of the sorted `v` whose line is n or more.
// A pass goes through the entries in order, so `hint` (where the last
// search of the caller ended) is tried before a binary search.
template <class T, class LineOf>
std::size_t FirstNotBelow(const std::vector<T>& v, std::size_t hint, std::int32_t n, LineOf lineOf) {
  if (hint <= v.size() && (hint == v.size() || lineOf(v[hint]) >= n) && (hint == 0 || lineOf(v[hint - 1]) < n))
    return hint;
  return static_cast<std::size_t>(
      std::lower_bound(v.begin(), v.end(), n, [&](const T& e, std::int32_t line) { return lineOf(e) < line; }) - v.begin());
}

// The stored bytes of line n, line end included.
std::string ReadStoredLine(std::int32_t n) {
  if (!reading.open) xError::XError(xError::kText, "Use OpenTextBase !\a");
  if (n < 1 || n > state.lineCount) return {};
  if (!state.heldLines.empty()) {
    const std::size_t at =
        FirstNotBelow(state.heldLines, state.heldNext, n, [](const TextBaseState::HeldLine& h) { return h.line; });
    if (at < state.heldLines.size() && state.heldLines[at].line == n) {
      state.heldNext = at + 1;
      const TextBaseState::HeldLine& held = state.heldLines[at];
      return state.heldText.substr(held.at, held.length);
    }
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

void SetIndexRecordSpanForTests(std::int64_t span) { state.recordSpan = span; }


bool UsesDiskIndex() { return !state.memoryMode; }

namespace {

// One pass over the file, fed block by block in order: where every line
// starts, the file's line end and byte-order mark, whether it holds Ctrl-Z
// bytes, and its bracket lines. Blocks are searched 64 bytes at a time for
// LF, "[" and Ctrl-Z together, so that no call is made per line.
class Scanner {
 public:
  explicit Scanner(IndexWriter& writer) : writer_(writer) {
    state.byteOrderMark.clear();
    state.lineEnd.clear();
    state.hasCtrlZ = false;
    state.endsWithLineEnd = true;
    state.bracketLines.clear();
    state.bracketLinesKept = true;
    state.heldLines.clear();
    state.heldText.clear();
  }

  void Block(const char* block, std::size_t size) {
    if (size == 0) return;
    if (!started_) Start(block, size);
    block_ = block;
    std::size_t at = 0;
    for (; at + kChunk <= size; at += kChunk) {
      const Masks m = Classify(block + at);
      if (!PlainChunk(at, m)) Chunk(at, m);
    }
    if (at < size) {
      // The rest goes through a copy padded with zeros, which match nothing.
      char tail[kChunk] = {};
      std::memcpy(tail, block + at, size - at);
      Chunk(at, Classify(tail));
    }
    if (ctrlZSeen_ != 0) state.hasCtrlZ = true;
    previousWasCr_ = block[size - 1] == '\r';
    state.endsWithLineEnd = block[size - 1] == '\n';
    blockStart_ += static_cast<std::int64_t>(size);
  }

  // Returns the number of bytes scanned.
  std::int64_t Finish() {
    if (!started_) Start("", 0);
    if (inBracketLine_) NoteBracketLine(lineEnds_ + 1);   // the last line, without a line end
    writer_.Add(blockStart_);
    if (state.lineEnd.empty()) state.lineEnd = kLf;
    return blockStart_;
  }

  std::int64_t LineEnds() const { return lineEnds_; }

 private:
  static constexpr std::size_t kChunk = 64;
  struct Masks {
    std::uint64_t lf = 0, bracket = 0;   // bit i: byte i of the chunk is one
    std::uint64_t ctrlZ = 0;             // non-zero when the chunk holds one
  };

  static Masks Classify(const char* p) {
    Masks m;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n'), bracket = _mm_set1_epi8('['), ctrlZ = _mm_set1_epi8('\x1A');
    __m128i v[4], b[4], z[4];
    for (int j = 0; j < 4; ++j) {
      v[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * j));
      m.lf |= Bits(_mm_cmpeq_epi8(v[j], lf), j);
      b[j] = _mm_cmpeq_epi8(v[j], bracket);
      z[j] = _mm_cmpeq_epi8(v[j], ctrlZ);
    }
    // Most chunks hold neither a "[" nor a Ctrl-Z: one test for both.
    const __m128i anyZ = _mm_or_si128(_mm_or_si128(z[0], z[1]), _mm_or_si128(z[2], z[3]));
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_or_si128(b[0], b[1]), _mm_or_si128(b[2], b[3])), anyZ);
    if (_mm_movemask_epi8(any) != 0) {
      for (int j = 0; j < 4; ++j) m.bracket |= Bits(b[j], j);
      m.ctrlZ = static_cast<std::uint32_t>(_mm_movemask_epi8(anyZ));
    }
#else
    for (std::size_t i = 0; i < kChunk; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (p[i] == '\n') m.lf |= bit;
      if (p[i] == '[') m.bracket |= bit;
      if (p[i] == '\x1A') m.ctrlZ |= bit;
    }
#endif
    return m;
  }

#ifdef __SSE2__
  // The bytes of a comparison as bits 16 j to 16 j + 15.
  static std::uint64_t Bits(__m128i eq, int j) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(eq))) << (16 * j);
  }
#endif

  void Start(const char* block, std::size_t size) {
    started_ = true;
    if (size >= kBom.size() && std::memcmp(block, kBom.data(), kBom.size()) == 0) state.byteOrderMark = kBom;
    lineStart_ = static_cast<std::int64_t>(state.byteOrderMark.size());
    writer_.Add(lineStart_);
  }

  // Most chunks: line starts to record and nothing else, for a large file
  // straight into the pending records of the index file. False for any
  // other chunk.
  bool PlainChunk(std::size_t at, const Masks& m) {
    if (((m.bracket & bracketsWanted_) | m.ctrlZ) != 0 || inBracketLine_ || !haveLineEnd_) return false;
    if (m.lf == 0) return true;
    const std::int64_t base = blockStart_ + static_cast<std::int64_t>(at) + 1;
    if (!writer_.onDisk) {
      std::int64_t starts[kChunk];
      std::size_t n = 0;
      for (std::uint64_t lf = m.lf; lf != 0; lf &= lf - 1) starts[n++] = base + std::countr_zero(lf);
      lineEnds_ += static_cast<std::int64_t>(n);
      lineStart_ = starts[n - 1];
      writer_.Add(starts, n, true);
      return true;
    }
    if (base + static_cast<std::int64_t>(kChunk) > writer_.nextWrap) return false;
    std::uint32_t* const out = writer_.Room(kChunk);
    std::size_t n = 0;
    const std::int64_t low = state.recordSpan - 1;
    for (std::uint64_t lf = m.lf; lf != 0; lf &= lf - 1)
      out[n++] = static_cast<std::uint32_t>((base + std::countr_zero(lf)) & low);
    writer_.Took(n);
    lineEnds_ += static_cast<std::int64_t>(n);
    lineStart_ = base + (63 - std::countl_zero(m.lf));
    return true;
  }

  void Chunk(std::size_t at, Masks m) {
    ctrlZSeen_ |= m.ctrlZ;
    m.bracket &= bracketsWanted_;
    while (m.lf != 0) {
      // The bytes of the chunk up to and including this LF.
      const std::uint64_t upTo = ((m.lf & (~m.lf + 1)) << 1) - 1;
      if ((m.bracket & upTo) != 0) {
        inBracketLine_ = true;
        m.bracket &= ~upTo;
      }
      LineEnd(at + static_cast<std::size_t>(std::countr_zero(m.lf)));
      m.lf &= m.lf - 1;
    }
    if (m.bracket != 0) inBracketLine_ = true;   // in the line that runs on
  }

  void LineEnd(std::size_t lf) {
    const std::int64_t next = blockStart_ + static_cast<std::int64_t>(lf) + 1;
    if (inBracketLine_) {
      inBracketLine_ = false;
      NoteBracketLine(lineEnds_ + 1);
      // Held when the whole line is in this block and there is room.
      const auto length = static_cast<std::size_t>(next - lineStart_);
      if (state.bracketLinesKept && lineStart_ >= blockStart_ && state.heldText.size() + length <= kHeldTextAtMost) {
        state.heldLines.push_back({static_cast<std::int32_t>(lineEnds_ + 1), state.heldText.size(), length});
        state.heldText.append(block_ + (lineStart_ - blockStart_), length);
      }
    }
    if (state.lineEnd.empty()) {
      const bool cr = lf > 0 ? block_[lf - 1] == '\r' : previousWasCr_;
      state.lineEnd = cr ? kCrLf : kLf;
      haveLineEnd_ = true;
    }
    ++lineEnds_;
    lineStart_ = next;
    writer_.Add(&next, 1, true);
  }

  void NoteBracketLine(std::int64_t line) {
    if (!state.bracketLinesKept) return;
    if (state.bracketLines.size() == kMemoryEntries) {
      state.bracketLinesKept = false;
      bracketsWanted_ = 0;
      std::vector<std::int32_t>().swap(state.bracketLines);
      std::vector<TextBaseState::HeldLine>().swap(state.heldLines);
      std::string().swap(state.heldText);
      return;
    }
    state.bracketLines.push_back(static_cast<std::int32_t>(line));
  }

  IndexWriter& writer_;
  bool started_ = false;
  const char* block_ = nullptr;
  std::int64_t blockStart_ = 0;    // file offset of block_
  std::int64_t lineStart_ = 0;     // of the line the scan is in
  std::int64_t lineEnds_ = 0;
  bool previousWasCr_ = false;     // the last byte of the previous block
  bool inBracketLine_ = false;     // a "[" was seen in the line the scan is in
  bool haveLineEnd_ = false;       // the file's line end is known
  std::uint64_t bracketsWanted_ = ~std::uint64_t{0};   // 0 once bracket lines are no longer kept
  std::uint64_t ctrlZSeen_ = 0;
};

// Builds the index in one scan of the text file. Returns false when a mapped
// piece of the file turned out shortened meanwhile: the scan is void then.
bool ScanText(bool mayMap) {
  state.table.clear();
  state.wrapRecords.clear();
  RemoveIndexFile();

  xDos::InFile text;
  if (!state.textInMemory) text.Open(state.textName);
  IndexWriter writer;
  if (state.memoryMode)
    state.table.reserve(kMemoryEntries);
  else
    writer.CreateFile();
  Scanner scanner(writer);

  // A text in memory or a work file of this run (mapped whole) is one block
  // that needs no copy, which then serves as the window until the next
  // build. Any other file larger than the window is scanned through mapped
  // pieces, which cost no copy either, and the rest is read into the
  // window's buffer, kept from one build to the next: a build per batch line
  // would otherwise clear a fresh buffer each time.
  mappedText.Unmap();
  WindowRoom& buffer = reading.window;
  buffer.resize(kWindowSize);
  state.wholeFileInWindow = false;
  const std::uint64_t size = state.textInMemory ? state.memoryText.size() : text.Size();
  std::uint64_t at = 0;
  std::uint64_t mappedUpTo = 0;
  if (state.textInMemory) {
    scanner.Block(state.memoryText.data(), state.memoryText.size());
    state.wholeFileInWindow = true;
  } else if (state.ownWorkFile && size <= kMappedAtMost && mappedText.Map(state.textName)) {
    scanner.Block(mappedText.Data(), mappedText.Size());
    state.wholeFileInWindow = true;
  } else {
    if (mayMap && size > kWindowSize) {
      const std::uint64_t granularity = xDos::MappingGranularity();
      const std::uint64_t piece = (kMappedPiece + granularity - 1) / granularity * granularity;
      // The last piece ends at a whole block, so what the file may have
      // grown by meanwhile is read on.
      for (; at + piece <= size; at += piece) {
        const auto visit = xDos::VisitMapped(text, at, piece, [&](const char* p, std::size_t n) { scanner.Block(p, n); });
        if (visit == xDos::MappedVisit::kShortened) return false;
        if (visit == xDos::MappedVisit::kUnmappable) break;
      }
      mappedUpTo = at;
      text.Seek(at);
    }
    for (;;) {
      const std::size_t got = ReadFull(text, buffer.data(), buffer.size());
      scanner.Block(buffer.data(), got);
      if (got < buffer.size()) {
        state.wholeFileInWindow = at == 0;
        break;
      }
      at += got;
    }
    // Shortened inside a mapped piece's last page, or after it was scanned:
    // that scan saw zeros or bytes gone since.
    if (mappedUpTo > 0 && text.Size() < mappedUpTo) return false;
  }
  state.scannedSize = scanner.Finish();
  writer.Finish();
  text.Close();

  if (scanner.LineEnds() >= kMaxLines)
    platform::RunTimeError(platform::kDiskReadError, "index (too many lines)", state.textName);
  state.lineCount = static_cast<std::int32_t>(scanner.LineEnds() + 1);
  state.builtOnDisk = writer.onDisk;
  return true;
}

}  // namespace

void BuildTextIndex() {
  if (reading.open) CloseTextBase();
  const bool memoryMode = state.memoryMode;
  if (ScanText(true)) return;
  // Somebody shortened the file while it was mapped: read it as it is now.
  state.memoryMode = memoryMode;
  ScanText(false);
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
    const std::size_t at = FirstNotBelow(state.bracketLines, state.bracketNext, n, [](std::int32_t line) { return line; });
    if (at == state.bracketLines.size()) return state.lineCount + 1;
    state.bracketNext = at + 1;
    return state.bracketLines[at];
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
