// The scan of a build: one pass over the text file records where every line
// starts, and what else the reads need to know of the file.
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/errors.h"
#include "support/dos.h"
#include "textstore/lineindex.h"
#include "textstore/textbase.h"
#include "textstore/textbase_state.h"

namespace xText {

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
    CarryRunningLine(block, size);
    blockStart_ += static_cast<std::int64_t>(size);
  }

  // Returns the number of bytes scanned.
  std::int64_t Finish() {
    if (!started_) Start("", 0);
    if (inBracketLine_) {   // the last line, without a line end
      NoteBracketLine(lineEnds_ + 1);
      if (carryValid_ && state.heldText.size() + carry_.size() <= kHeldTextAtMost) Hold(lineEnds_ + 1, carry_);
    }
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
    if ((m.bracket | m.ctrlZ) != 0 || inBracketLine_ || !haveLineEnd_) return false;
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
      // Held when there is room: from this block, or what the blocks before
      // held of it and the rest from this one.
      const auto length = static_cast<std::size_t>(next - lineStart_);
      if (state.heldText.size() + length <= kHeldTextAtMost) {
        if (lineStart_ >= blockStart_) {
          Hold(lineEnds_ + 1, {block_ + (lineStart_ - blockStart_), length});
        } else if (carryValid_) {
          carry_.append(block_, lf + 1);
          Hold(lineEnds_ + 1, carry_);
        }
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

  void Hold(std::int64_t line, std::string_view bytes) {
    state.heldLines.push_back({static_cast<std::int32_t>(line), state.heldText.size(), bytes.size()});
    state.heldText.append(bytes);
  }

  // The bytes so far of the line that runs on into the next block, so that a
  // bracket line across a border is held too and the section pass needs no
  // read for it.
  void CarryRunningLine(const char* block, std::size_t size) {
    if (lineStart_ >= blockStart_) {
      carry_.assign(block + (lineStart_ - blockStart_), static_cast<std::size_t>(blockStart_ + static_cast<std::int64_t>(size) - lineStart_));
      carryValid_ = true;
    } else if (carryValid_) {
      carry_.append(block, size);
    }
    if (carry_.size() > kCarryAtMost) {
      carryValid_ = false;
      carry_.clear();
    }
  }

  // Every one is kept, however many there are: a header the scan did not
  // note would cost the section pass a second pass over the file.
  void NoteBracketLine(std::int64_t line) { state.bracketLines.push_back(static_cast<std::int32_t>(line)); }


  IndexWriter& writer_;
  bool started_ = false;
  const char* block_ = nullptr;
  std::int64_t blockStart_ = 0;    // file offset of block_
  std::int64_t lineStart_ = 0;     // of the line the scan is in
  std::int64_t lineEnds_ = 0;
  bool previousWasCr_ = false;     // the last byte of the previous block
  bool inBracketLine_ = false;     // a "[" was seen in the line the scan is in
  bool haveLineEnd_ = false;       // the file's line end is known
  std::uint64_t ctrlZSeen_ = 0;
  static constexpr std::size_t kCarryAtMost = 64 * 1024;
  std::string carry_;              // the running line from lineStart_, while carryValid_
  bool carryValid_ = false;
};

// Builds the index in one scan of the text file. Returns false when a mapped
// piece of the file turned out shortened meanwhile: the scan is void then.
bool ScanText(bool mayMap) {
  state.table.clear();
  state.wrapRecords.clear();
  RemoveIndexFile();

  xDos::InFile& text = source.file;
  if (!state.textInMemory) text.Seek(0);
  IndexWriter writer;
  if (state.memoryMode)
    state.table.reserve(kMemoryEntries);
  else
    writer.CreateFile();
  Scanner scanner(writer);

  // A text in memory is one block that needs no copy, which then serves as
  // the window until the next build. A file larger than the window is
  // scanned through mapped pieces up to its end, which cost no copy either:
  // the walk after the build reads the file through the window from its
  // start, so a tail read here would be read twice. What the file grew by
  // meanwhile, and a file that fits the window, is read into the window's
  // buffer, kept from one build to the next: a build per batch line would
  // otherwise clear a fresh buffer each time.
  WindowRoom& buffer = reading.window;
  buffer.resize(state.windowSize);
  state.wholeFileInWindow = false;
  const std::uint64_t size = state.textInMemory ? state.memoryText.size() : text.Size();
  std::uint64_t at = 0;
  std::uint64_t mappedUpTo = 0;
  if (state.textInMemory) {
    scanner.Block(state.memoryText.data(), state.memoryText.size());
    state.wholeFileInWindow = true;
  } else {
    if (mayMap && size > state.windowSize) {
      const std::uint64_t granularity = xDos::MappingGranularity();
      const std::uint64_t piece = (kMappedPiece + granularity - 1) / granularity * granularity;
      // The last piece ends where the file ended when the build began; what
      // it may have grown by meanwhile is read on.
      while (at < size) {
        const auto length = static_cast<std::size_t>(std::min(piece, size - at));
        const auto visit =
            xDos::VisitMapped(text, at, length, [&](const char* p, std::size_t n) { scanner.Block(p, n); });
        if (visit == xDos::MappedVisit::kShortened) return false;
        if (visit == xDos::MappedVisit::kUnmappable) break;
        at += length;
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

  if (scanner.LineEnds() >= kMaxLines)
    platform::RunTimeError(platform::kDiskReadError, "index (too many lines)", state.textName);
  state.lineCount = static_cast<std::int32_t>(scanner.LineEnds() + 1);
  state.builtOnDisk = writer.onDisk;
  return true;
}

}  // namespace

void BuildTextIndex() {
  if (reading.open) CloseTextBase();
  // A build reads the version now at the name, and every read after it that one.
  if (!state.textInMemory) OpenSource();
  const bool memoryMode = state.memoryMode;
  if (ScanText(true)) return;
  // Somebody shortened the file while it was mapped: read it as it is now.
  state.memoryMode = memoryMode;
  ScanText(false);
}

}  // namespace xText
