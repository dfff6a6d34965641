// What the parts of the text base share: the settings and findings of the
// last build and what exists while the base is open. Only textstore/ uses it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/dos.h"
#include "textstore/textbase.h"

namespace xText {

// The memory table holds the starts of up to 10,001 lines plus the file size.
inline constexpr std::size_t kMemoryEntries = 10002;
// The scan reads the file in blocks of the window's size, into the window's
// buffer; reading forwards slides the window on by that much. A file that fits
// is then held whole until the next build. A line longer than the window is
// read straight into its result.
inline constexpr std::size_t kWindowSize = 1024 * 1024;
// Files beyond the window are scanned through mappings of this size,
// one at a time, so the memory a scan takes does not grow with the file.
inline constexpr std::uint64_t kMappedPiece = 1024 * 1024;
// At most this many bytes of bracket lines are held from the scan.
inline constexpr std::size_t kHeldTextAtMost = 1024 * 1024;
// Index records are cached in blocks of this many, and written in blocks of
// the larger number.
inline constexpr std::size_t kRecordBlock = 8192;
inline constexpr std::size_t kWriteBlock = 32768;
// Records are the low 32 bits of offsets, little-endian.
inline constexpr std::size_t kRecordSize = 4;
inline constexpr std::int64_t kRecordSpan = std::int64_t{1} << 32;
inline constexpr std::int64_t kMaxLines = 2147483647;

inline const std::string kBom = "\xEF\xBB\xBF";
inline const std::string kLf = "\n";
inline const std::string kCrLf = "\r\n";

struct TextBaseState {
  std::string textName;
  std::string indexName;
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
  bool ownWorkFile = false;        // the text file is a work file of this run: read without a lock
  bool textInMemory = false;       // the text is memoryText, not a file
  std::string_view memoryText;
  std::int64_t scannedSize = 0;
  std::size_t windowSize = kWindowSize;   // smaller in tests
  // Lines that hold a "[", noted by the scan (where headers can be); false
  // before a scan has noted them.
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
  xDos::InFile index;
  WindowRoom window;
  std::int64_t windowStart = -1;
  std::int64_t windowEnd = 0;
  std::vector<std::int64_t> records;  // cached index records from firstRecord on
  std::int64_t firstRecord = -1;
};

// The text file of the last build, open from the build on, so that the scan
// and every later read see one version of it, whatever other runs put at its
// name meanwhile; a shared lock keeps writers that write in place out. Kept
// until the command is done (ReleaseTextIndex) or another text is set.
struct TextSource {
  xDos::InFile file;
  xDos::FileLock lock;
};
// Never destroyed: a run that ends by exit still holds it, and the lock
// bookkeeping it releases may be gone by then.
extern TextSource& source;
void OpenSource();
void CloseSource();
// The index file of the last build beyond the memory table: unnamed, so that
// a killed run leaves nothing behind, and read back through its descriptor.
extern xDos::OutFile indexFile;

extern TextBaseState state;
extern ReadState reading;
// Wiring set once by the driver; a reset of the text base keeps it.
extern IndexNameDrawer drawIndexName;

// Reads until n bytes are in or the file ends; a plain read may stop short.
std::size_t ReadFull(xDos::InFile& file, char* buf, std::size_t n);
// Start offsets of line n and line n + 1; nullopt when no index is held.
std::optional<std::pair<std::int64_t, std::int64_t>> LineBounds(std::int32_t n);
// The start offset of line n, read beside the cached records when they do
// not hold it.
std::optional<std::int64_t> LineStart(std::int32_t n);

}  // namespace xText
