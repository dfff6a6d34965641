// Tests of the text base: line ends, long lines, the scan of large files
// (also one shortened meanwhile), the switch from the memory index to the
// index file, large files read in both directions, misuse.
#include "textstore/textbase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/scratch_dir.h"
#include "screen/screen.h"

namespace {

namespace fs = std::filesystem;

class TextBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    indexName_ = (dir_ / "work.ndx").string();
    xText::ResetTextBase();
    xText::SetMemoryIndex(true);
    xText::SetIndexFile(indexName_);
  }

  void TearDown() override {
    xText::ResetTextBase();
    xText::SetIndexNameDrawer(nullptr);
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }

  // Builds the index of `bytes` and opens the base for reading: a file of
  // that name, or with fromMemory_ the bytes held here.
  void Load(const std::string& bytes, const std::string& name = "text.ini") {
    if (fromMemory_) {
      held_ = bytes;
      // No file has that name: a read of one would fail.
      xText::SetTextBytes((dir_ / ("memory-" + name)).string(), held_);
    } else {
      xText::SetTextFile(WriteFile(name, bytes));
    }
    xText::BuildTextIndex();
    xText::OpenTextBase();
  }

  testworld::ScratchDir scratch_;
  const fs::path dir_ = scratch_.path();
  std::string indexName_;
  bool fromMemory_ = false;
  std::string held_;
};

// Lines of "bytes" as ReadRawLine returns them (the byte-order mark excluded).
struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> raw;
  std::vector<std::string> lines;  // ReadLine
  std::string lineEnd;
  std::string bom;
};

TEST_F(TextBaseTest, SplitsLinesAtCrLfAndLoneLf) {
  const std::string kBom = "\xEF\xBB\xBF";
  const std::vector<LineCase> cases = {
      {"CR LF, no final line end", "A\r\nB", {"A\r\n", "B"}, {"A", "B"}, "\r\n", ""},
      {"CR LF, final line end", "A\r\nB\r\n", {"A\r\n", "B\r\n", ""}, {"A", "B", ""}, "\r\n", ""},
      {"LF only", "A\nB\n", {"A\n", "B\n", ""}, {"A", "B", ""}, "\n", ""},
      {"lone CR inside a line", "A\rB\nC", {"A\rB\n", "C"}, {"A\rB", "C"}, "\n", ""},
      {"lone CR at the end", "A\r", {"A\r"}, {"A\r"}, "\n", ""},
      {"LF CR is no pair", "A\n\rB", {"A\n", "\rB"}, {"A", "\rB"}, "\n", ""},
      {"mixed, LF first", "A\nB\r\nC\n", {"A\n", "B\r\n", "C\n", ""}, {"A", "B", "C", ""}, "\n", ""},
      {"mixed, CR LF first", "A\r\nB\nC", {"A\r\n", "B\n", "C"}, {"A", "B", "C"}, "\r\n", ""},
      {"empty file", "", {""}, {""}, "\n", ""},
      {"no line end", "ABC", {"ABC"}, {"ABC"}, "\n", ""},
      {"only a line end", "\r\n", {"\r\n", ""}, {"", ""}, "\r\n", ""},
      {"Ctrl-Z inside and at the end", "A\x1A" "B\r\nC\x1A", {"AB\r\n", "C"}, {"AB", "C"}, "\r\n", ""},
      {"Ctrl-Z only", "\x1A", {""}, {""}, "\n", ""},
      {"other control bytes stay", "\tA\x07\n", {"\tA\x07\n", ""}, {"\tA\x07", ""}, "\n", ""},
      {"BOM before a header", kBom + "[S]\r\nK=V\r\n", {"[S]\r\n", "K=V\r\n", ""}, {"[S]", "K=V", ""}, "\r\n", kBom},
      {"BOM before a plain line", kBom + "K=V", {"K=V"}, {"K=V"}, "\n", kBom},
      {"BOM alone", kBom, {""}, {""}, "\n", kBom},
      {"BOM bytes later are text", "A\n" + kBom, {"A\n", kBom}, {"A", kBom}, "\n", ""},
      {"part of a BOM is text", "\xEF\xBB" "A", {"\xEF\xBB" "A"}, {"\xEF\xBB" "A"}, "\n", ""},
  };
  int fileNo = 0;
  for (const bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "in memory" : "file");
    fromMemory_ = memory;
    for (const LineCase& c : cases) {
      SCOPED_TRACE(c.what);
      Load(c.bytes, "case" + std::to_string(++fileNo) + ".ini");
      const auto count = static_cast<std::int32_t>(c.raw.size());
      ASSERT_EQ(xText::LineCount(), count);
      std::string kept = "left from before";  // a buffer kept across reads holds only the line read
      for (std::int32_t n = 1; n <= count; ++n) {
        SCOPED_TRACE("line " + std::to_string(n));
        EXPECT_EQ(xText::ReadRawLine(n), c.raw[n - 1]);
        EXPECT_EQ(xText::ReadLine(n), c.lines[n - 1]);
        xText::ReadLine(n, kept);
        EXPECT_EQ(kept, c.lines[n - 1]);
      }
      EXPECT_EQ(xText::ReadLine(0), "");
      xText::ReadLine(count + 1, kept);
      EXPECT_EQ(kept, "");
      EXPECT_EQ(xText::ReadRawLine(count + 1), "");
      EXPECT_EQ(xText::FileLineEnd(), c.lineEnd);
      EXPECT_EQ(xText::ByteOrderMark(), c.bom);
      xText::CloseTextBase();
    }
  }
}

TEST_F(TextBaseTest, LongLinesComeBackWhole) {
  // Lengths around the scan block, so that a CR LF may fall across two
  // blocks, and beyond the window.
  for (const bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "in memory" : "file");
    fromMemory_ = memory;
    for (const std::size_t length : {70000u, 262143u, 262144u, 600000u, 1100000u}) {
      SCOPED_TRACE(length);
      std::string longLine;
      for (std::size_t i = 0; i < length; ++i) longLine += static_cast<char>('a' + i % 26);
      Load("short\r\n" + longLine + "\r\nafter\r\n" + longLine);
      ASSERT_EQ(xText::LineCount(), 4);
      EXPECT_EQ(xText::FileLineEnd(), "\r\n");
      EXPECT_EQ(xText::ReadLine(2), longLine);
      EXPECT_EQ(xText::ReadRawLine(2), longLine + "\r\n");
      EXPECT_EQ(xText::ReadLine(3), "after");
      EXPECT_EQ(xText::ReadLine(4), longLine);
      EXPECT_EQ(xText::ReadLine(1), "short");
      EXPECT_EQ(xText::ReadLine(3), "after");
      std::string kept;
      for (const std::int32_t n : {2, 1, 4, 3}) {
        xText::ReadLine(n, kept);
        EXPECT_EQ(kept, n % 2 == 0 ? longLine : n == 1 ? "short" : "after") << "line " << n;
      }
      xText::CloseTextBase();
    }
  }
}

TEST_F(TextBaseTest, CrLfAcrossScanBlocksGivesCrLfLineEnd) {
  // The first line end's CR is the last byte of the first scan block.
  const std::string first(256 * 1024 - 1, 'x');
  Load(first + "\r\nB\nC");
  EXPECT_EQ(xText::FileLineEnd(), "\r\n");
  EXPECT_EQ(xText::ReadLine(1), first);
  EXPECT_EQ(xText::ReadLine(2), "B");
}

// What a scan must find in `bytes`, worked out the plain way: a line ends
// after each LF, the byte-order mark belongs to no line, Ctrl-Z bytes are
// dropped, the first line end is the file's.
struct PlainScan {
  std::vector<std::string> raw;
  std::vector<std::int32_t> bracketLines;
  std::string lineEnd = "\n";
  std::string bom;
};

PlainScan ScanPlainly(const std::string& bytes) {
  PlainScan scan;
  std::size_t start = 0;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    scan.bom = bytes.substr(0, 3);
    start = 3;
  }
  if (const auto lf = bytes.find('\n'); lf != std::string::npos && lf > 0 && bytes[lf - 1] == '\r') scan.lineEnd = "\r\n";
  for (;;) {
    const auto lf = bytes.find('\n', start);
    const std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
    std::string line = bytes.substr(start, end - start);
    if (line.find('[') != std::string::npos) scan.bracketLines.push_back(static_cast<std::int32_t>(scan.raw.size() + 1));
    std::erase(line, '\x1A');
    scan.raw.push_back(line);
    if (lf == std::string::npos) break;
    start = end;
  }
  return scan;
}

// The open base holds the lines of `bytes` as a plain split finds them.
void ExpectLinesOfPlainScan(const std::string& bytes) {
  const PlainScan expected = ScanPlainly(bytes);
  const auto count = static_cast<std::int32_t>(expected.raw.size());
  ASSERT_EQ(xText::LineCount(), count);
  EXPECT_EQ(xText::FileLineEnd(), expected.lineEnd);
  EXPECT_EQ(xText::ByteOrderMark(), expected.bom);
  EXPECT_EQ(xText::HoldsCtrlZ(), bytes.find('\x1A') != std::string::npos);
  for (std::int32_t n = 1; n <= count; ++n)
    if (xText::ReadRawLine(n) != expected.raw[n - 1]) FAIL() << "line " << n;
  std::vector<std::int32_t> brackets;
  for (std::int32_t n = xText::NextLineMayContain(1, '['); n <= count; n = xText::NextLineMayContain(n + 1, '['))
    brackets.push_back(n);
  EXPECT_EQ(brackets, expected.bracketLines);
  const auto all = xText::RawLineRange(1, count);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->length, static_cast<std::int64_t>(bytes.size() - expected.bom.size()));
  EXPECT_EQ(all->endsWithLineEnd, bytes.ends_with('\n'));
}

// Lines of 0 to 70 bytes, so that line ends fall on every place of a
// 64-byte chunk, with a "[" in every `bracketEvery`-th line.
std::string FillerLines(std::size_t bytes, int bracketEvery = 37, const std::string& end = "\n") {
  std::string text;
  for (int k = 0; text.size() < bytes; ++k) {
    std::string line = (k % bracketEvery == 0 ? "[s" : "k") + std::to_string(k) + "=";
    line.resize(static_cast<std::size_t>(k % 71), 'v');
    text += line + end;
  }
  text.resize(bytes);
  return text;
}

TEST_F(TextBaseTest, ScanOfLargeFilesFindsWhatAPlainSplitFinds) {
  // Files beyond the read window are scanned through mapped pieces of the
  // same size: line ends, bracket lines and a CR LF across a piece's border,
  // Ctrl-Z bytes in a last piece of a few bytes, sizes at and just beyond
  // the window.
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::string kBom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"CR LF across the first piece's end", std::string(kMiB - 1, 'x') + "\r\n" + FillerLines(kMiB, 37, "\r\n")},
      {"LF first in a piece, bracket line across",
       FillerLines(kMiB - 40) + "a[b" + std::string(36, 'c') + "\nd[e\n" + FillerLines(kMiB)},
      {"bracket only in a line's part in the next piece", FillerLines(kMiB - 5) + "abcde[f]\nlast"},
      {"bracket line across a border, last and without line end", FillerLines(kMiB - 3) + "x\nab[c]"},
      {"Ctrl-Z in a last piece of a few bytes, no final line end", FillerLines(2 * kMiB) + "tail\032end\032"},
      {"BOM, two whole pieces, final LF", kBom + "[first]\n" + FillerLines(2 * kMiB - 12) + "end\n"},
      {"exactly the window", FillerLines(kMiB)},
      {"one byte beyond the window", FillerLines(kMiB) + "\n"},
      {"a bracket in every line, more than the held text takes", FillerLines(kMiB + 99, 1)},
      {"a line longer than a piece", "head\n" + std::string(kMiB + 5000, 'y') + "[x]\n" + FillerLines(1000)},
      {"Ctrl-Z inside the pieces", FillerLines(kMiB / 2) + "a\032b\n" + FillerLines(kMiB)},
      {"two whole pieces, no final line end", FillerLines(2 * kMiB - 1) + "x"},
      // Chunks of nothing but line ends fill the pending records at once.
      {"a stretch of line ends only", FillerLines(kMiB) + std::string(16384, '\n') + FillerLines(4096)},
  };
  int fileNo = 0;
  for (const Case& c : cases) {
    for (const bool memory : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (memory ? ", memory index first" : ", disk index"));
      xText::ResetTextBase();
      xText::SetIndexFile(indexName_);
      xText::SetMemoryIndex(memory);
      Load(c.bytes, "large" + std::to_string(++fileNo) + ".ini");
      ExpectLinesOfPlainScan(c.bytes);
      xText::CloseTextBase();
    }
  }
}

TEST_F(TextBaseTest, OffsetsBeyondWhatAnIndexRecordHolds) {
  // Records keep the low bits of an offset; with a small span the files here
  // pass it many times, once by a line several spans long. The larger file
  // goes beyond the read window, so it is scanned in mapped pieces too.
  for (const std::size_t filler : {300000, 1200000}) {
    const std::string bytes = FillerLines(filler) + std::string(20000, 'w') + "[x]\n" + FillerLines(5000) + "end";
    const PlainScan expected = ScanPlainly(bytes);
    for (const std::int64_t span : {64, 4096}) {
      SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, span " + std::to_string(span));
      xText::ResetTextBase();
      xText::SetIndexFile(indexName_);
      xText::SetIndexRecordSpanForTests(span);
      xText::SetMemoryIndex(false);
      Load(bytes);
      ExpectLinesOfPlainScan(bytes);
      // Read backwards too, so that record blocks start at other places.
      for (auto n = static_cast<std::int32_t>(expected.raw.size()); n >= 1; n -= 7)
        if (xText::ReadRawLine(n) != expected.raw[n - 1]) FAIL() << "backwards, line " << n;
      xText::CloseTextBase();
    }
  }
}

std::uint64_t gCutTextTo = 0;
void CutTextFile(const std::string& name) { ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(gCutTextTo)), 0); }

TEST_F(TextBaseTest, FileShortenedByAnotherProgramWhileScannedGivesItsLinesAsTheyAreNow) {
  // The text file is shortened once a piece is mapped: inside a later piece
  // (which faults), inside the last page of a piece (which does not), inside
  // the last piece, which ends with the file in the middle of a page, and in
  // that page. No fault ends the run; the lines are those of the shortened
  // file.
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::string bytes = FillerLines(2 * kMiB + kMiB / 2 + 1000, 37, "\r\n");
  struct Case {
    const char* what;
    std::uint64_t cutTo;
  };
  for (const Case c :
       {Case{"inside the second piece", kMiB + kMiB / 2}, Case{"in a piece's last page", 2 * kMiB - 100},
        Case{"inside the last piece", 2 * kMiB + 1000}, Case{"in the file's last page", bytes.size() - 100},
        Case{"at the last piece's start", 2 * kMiB}}) {
    SCOPED_TRACE(c.what);
    xText::ResetTextBase();
    xText::SetIndexFile(indexName_);
    gCutTextTo = c.cutTo;
    platform::SetMappedVisitHookForTests(CutTextFile);
    xText::SetMemoryIndex(false);
    Load(bytes);
    platform::SetMappedVisitHookForTests(nullptr);
    ExpectLinesOfPlainScan(bytes.substr(0, c.cutTo));
    xText::CloseTextBase();
  }
}

std::string gGrowth;
void GrowTextFile(const std::string& name) {
  std::ofstream(name, std::ios::binary | std::ios::app) << gGrowth;
  gGrowth.clear();
}

TEST_F(TextBaseTest, FileGrownByAnotherProgramWhileScannedGivesItsLinesAsTheyAreNow) {
  // The bytes appended once the first piece is mapped lie behind the end the
  // last piece was cut to, in its last page: the scan reads them on.
  constexpr std::size_t kMiB = 1024 * 1024;
  const std::string bytes = FillerLines(2 * kMiB + 1000);
  const std::string growth = "grown\n[g]\n" + FillerLines(5000) + "end";
  for (const bool memory : {true, false}) {
    SCOPED_TRACE(memory ? "memory index first" : "disk index");
    xText::ResetTextBase();
    xText::SetIndexFile(indexName_);
    xText::SetMemoryIndex(memory);
    gGrowth = growth;
    platform::SetMappedVisitHookForTests(GrowTextFile);
    Load(bytes, memory ? "grown1.ini" : "grown2.ini");
    platform::SetMappedVisitHookForTests(nullptr);
    ExpectLinesOfPlainScan(bytes + growth);
    xText::CloseTextBase();
  }
}

std::string NumberedLines(std::int32_t count, const std::string& end = "\n") {
  std::string text;
  for (std::int32_t k = 1; k <= count; ++k) {
    text += "L" + std::to_string(k);
    if (k < count) text += end;
  }
  return text;
}

TEST_F(TextBaseTest, MemoryIndexHoldsUpTo10001Lines) {
  Load(NumberedLines(10001));
  EXPECT_FALSE(xText::UsesDiskIndex());
  EXPECT_FALSE(fs::exists(indexName_));
  ASSERT_EQ(xText::LineCount(), 10001);
  EXPECT_EQ(xText::ReadLine(1), "L1");
  EXPECT_EQ(xText::ReadLine(10001), "L10001");
}

TEST_F(TextBaseTest, BuildBeyond10001LinesSwitchesToDiskForTheRun) {
  Load(NumberedLines(10002, "\r\n"));
  EXPECT_TRUE(xText::UsesDiskIndex());
  ASSERT_EQ(xText::LineCount(), 10002);
  // The lines around the switch come from the table written out to the index file.
  for (const std::int32_t n : {1, 2, 5000, 10000, 10001, 10002}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(xText::ReadLine(n), "L" + std::to_string(n));
  }
  EXPECT_EQ(xText::ReadRawLine(10001), "L10001\r\n");
  xText::CloseTextBase();
  // The index file has no name that a killed run could leave behind.
  EXPECT_FALSE(fs::exists(fs::symlink_status(indexName_)));

  // The next build uses the index file from the start, however small the file.
  Load("A\nB", "small.ini");
  EXPECT_TRUE(xText::UsesDiskIndex());
  EXPECT_EQ(xText::LineCount(), 2);
  EXPECT_EQ(xText::ReadLine(2), "B");
  EXPECT_EQ(xText::ReadLine(3), "");
}

TEST_F(TextBaseTest, RebuildReplacesTheIndex) {
  for (const bool memory : {true, false}) {
    SCOPED_TRACE(memory ? "memory" : "disk");
    xText::SetMemoryIndex(memory);
    Load("one\ntwo\nthree\n");
    EXPECT_EQ(xText::ReadLine(2), "two");
    xText::CloseTextBase();
    xText::ReleaseTextIndex();
    Load("eins\r\nzwei");
    EXPECT_EQ(xText::LineCount(), 2);
    EXPECT_EQ(xText::ReadLine(2), "zwei");
    EXPECT_EQ(xText::ReadLine(3), "");
    EXPECT_EQ(xText::FileLineEnd(), "\r\n");
    xText::CloseTextBase();
    // A second reading period sees the same lines.
    xText::OpenTextBase();
    EXPECT_EQ(xText::ReadLine(1), "eins");
    xText::CloseTextBase();
  }
}

std::string drawnIndexName;
std::string DrawIndexName() { return drawnIndexName; }

TEST_F(TextBaseTest, IndexFileNeverWritesThroughNorRemovesAPlacedLink) {
  const std::string victim = WriteFile("victim", "keep");
  fs::create_symlink(victim, indexName_);
  drawnIndexName = (dir_ / "fresh.ndx").string();
  xText::SetIndexNameDrawer(DrawIndexName);
  xText::SetMemoryIndex(false);
  Load("A\nB\n");
  EXPECT_EQ(xText::ReadLine(2), "B");
  std::ifstream in(victim, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  EXPECT_TRUE(fs::is_symlink(indexName_)) << "somebody's entry stays";
  xText::CloseTextBase();
  xText::ResetTextBase();
  EXPECT_FALSE(fs::exists(drawnIndexName)) << "the run's own index file goes";
  xText::SetIndexNameDrawer(nullptr);
}

TEST_F(TextBaseTest, IndexNameTakenByAnotherEntryIsNoHindrance) {
  // The index file needs no name: a directory at its name stays as it is,
  // and nothing new appears beside it.
  fs::create_directory(indexName_);
  const std::string text = WriteFile("text.ini", "A\nB\n");
  xText::SetMemoryIndex(false);
  xText::SetTextFile(text);
  xText::BuildTextIndex();
  xText::OpenTextBase();
  EXPECT_EQ(xText::ReadLine(2), "B");
  xText::CloseTextBase();
  EXPECT_TRUE(fs::is_directory(indexName_));
  EXPECT_TRUE(fs::is_empty(indexName_));
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(dir_)) entries.push_back(e.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"text.ini", "work.ndx"}));
}

TEST_F(TextBaseTest, LargeFileReadsInBothDirectionsAndByJumps) {
  // Beyond 16-bit line numbers, lines of varying length, CR LF ends.
  constexpr std::int32_t kLines = 70123;
  std::vector<std::string> expected;
  std::string text;
  for (std::int32_t k = 1; k <= kLines; ++k) {
    expected.push_back("Zeile" + std::to_string(k) + "=" + std::string(k % 97, 'x'));
    text += expected.back() + "\r\n";
  }
  expected.push_back("");
  Load(text);
  ASSERT_TRUE(xText::UsesDiskIndex());
  ASSERT_EQ(xText::LineCount(), kLines + 1);

  for (std::int32_t n = 1; n <= kLines + 1; ++n)
    if (xText::ReadLine(n) != expected[n - 1]) FAIL() << "forward, line " << n;
  for (std::int32_t n = kLines + 1; n >= 1; --n)
    if (xText::ReadLine(n) != expected[n - 1]) FAIL() << "backward, line " << n;
  for (const std::int32_t n : {kLines, 1, 35000, 65535, 65536, 65537, 2, kLines + 1, 34999}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(xText::ReadLine(n), expected[n - 1]);
  }
  EXPECT_EQ(xText::ReadLine(kLines + 2), "");
}

TEST_F(TextBaseTest, RangesOfLinesComeBackAsStored) {
  // Several windows long; ranges read between single lines that move the
  // window elsewhere, so both share it without mixing up their bytes.
  constexpr std::int32_t kLines = 40000;
  std::vector<std::size_t> starts;
  std::string text;
  for (std::int32_t k = 1; k <= kLines; ++k) {
    starts.push_back(text.size());
    text += "k" + std::to_string(k) + "=" + std::string(k % 113, 'v') + (k % 3 == 0 ? "\r\n" : "\n");
  }
  starts.push_back(text.size());
  text += "last";   // no line end
  starts.push_back(text.size());
  for (const bool memory : {false, true}) {
    SCOPED_TRACE(memory ? "in memory" : "file");
    fromMemory_ = memory;
    Load(text);
    ASSERT_EQ(xText::LineCount(), kLines + 1);

    struct Range {
      std::int32_t first, last, jumpTo;
    };
    for (const Range r : std::vector<Range>{{1, kLines + 1, 0}, {2, 2, kLines}, {30000, 39999, 5},
                                            {7, 26000, 39000}, {kLines, kLines + 1, 1}, {9, 8, 100}}) {
      SCOPED_TRACE(std::to_string(r.first) + ".." + std::to_string(r.last));
      if (r.jumpTo > 0) xText::ReadLine(r.jumpTo);
      std::string got;
      xText::ReadRawLines(r.first, r.last, [&](std::string_view bytes) { got += bytes; });
      const auto range = xText::RawLineRange(r.first, r.last);
      if (r.first > r.last) {
        EXPECT_EQ(got, "");
        EXPECT_FALSE(range.has_value());
        continue;
      }
      const std::size_t from = starts[r.first - 1], to = starts[r.last];
      EXPECT_EQ(got, text.substr(from, to - from));
      ASSERT_TRUE(range.has_value());
      EXPECT_EQ(range->offset, static_cast<std::int64_t>(from));
      EXPECT_EQ(range->length, static_cast<std::int64_t>(to - from));
      EXPECT_EQ(range->endsWithLineEnd, r.last <= kLines);
    }
    xText::CloseTextBase();
  }
}

TEST_F(TextBaseTest, NextLineThatMayHoldACharacter) {
  // "[" comes from the lines the scan noted (unless there are too many to
  // keep), any other character from a search; a "[" deep in a line longer
  // than the window counts as well.
  struct Case {
    const char* what;
    int lines;
    int every;   // every such line holds a "[" and a "="
    bool inMemory;
  };
  for (const Case c : {Case{"few, memory index", 500, 7, false}, Case{"many, disk index", 30000, 2, false},
                       Case{"few, text in memory", 500, 7, true}, Case{"many, text in memory", 30000, 2, true}}) {
    SCOPED_TRACE(c.what);
    fromMemory_ = c.inMemory;
    std::string text;
    std::vector<std::int32_t> marked;
    std::vector<std::string> markedText;
    for (int k = 1; k <= c.lines; ++k) {
      if (k % c.every == 0) {
        markedText.push_back("x" + std::string(k == c.every ? 1100000 : 3, 'x') + "[h" + std::to_string(k) + "]=\r\n");
        text += markedText.back();
        marked.push_back(k);
      } else {
        text += "plain line " + std::to_string(k) + "\r\n";
      }
    }
    Load(text);
    for (const char ch : {'[', '='}) {
      SCOPED_TRACE(ch);
      for (const std::int32_t from : {0, 1, c.every, c.every + 1, c.lines - 3, c.lines, c.lines + 1}) {
        const auto next = std::lower_bound(marked.begin(), marked.end(), std::max(from, 1));
        const std::int32_t expected = next == marked.end() ? xText::LineCount() + 1 : *next;
        EXPECT_EQ(xText::NextLineMayContain(from, ch), expected) << "from " << from;
      }
    }
    // The lines the scan may have kept come back as stored, backwards too.
    for (std::size_t i = marked.size(); i-- > 0;)
      if (xText::ReadRawLine(marked[i]) != markedText[i]) FAIL() << "line " << marked[i];
    EXPECT_EQ(xText::ReadLine(marked[0] + 1), "plain line " + std::to_string(marked[0] + 1));
    xText::CloseTextBase();
  }
}

TEST_F(TextBaseTest, ReadingAClosedBaseIsALibraryError) {
  xText::SetTextFile(WriteFile("text.ini", "A\n"));
  xText::BuildTextIndex();
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "ReadRawLine" : "ReadLine");
    try {
      if (raw)
        xText::ReadRawLine(1);
      else
        xText::ReadLine(1);
      FAIL() << "read of a closed base went on";
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.code, 1);
    }
  }
  EXPECT_NE(xCrt::DumpScreen().find("ERROR in Unit xText : Use OpenTextBase !"), std::string::npos);
}

TEST_F(TextBaseTest, MissingTextFileIsALibraryError) {
  // A short relative name, so that the report stands on one screen line.
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  try {
    xText::SetTextFile("gone.ini");
    FAIL() << "missing file was accepted";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
  fs::current_path(before);
  EXPECT_NE(xCrt::DumpScreen().find("ERROR in Unit xText : Datei : gone.ini nicht gefunden."),
            std::string::npos);
}

}  // namespace
