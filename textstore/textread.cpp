// Reading lines back by number through a window of the text file.
#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/errors.h"
#include "support/dos.h"
#include "support/xerror.h"
#include "textstore/textbase.h"
#include "textstore/textbase_state.h"

namespace xText {

namespace {

WindowLeaveHook leaveHook = nullptr;
bool inLeaveHook = false;
ReadObserver readObserver = nullptr;

void ResetWindow() {
  reading.windowStart = -1;
  reading.windowEnd = 0;
  reading.firstRecord = -1;
  reading.records.clear();
}

// Whether the whole text is at hand without reads: in memory.
bool WholeTextHeld() { return state.textInMemory; }

// The bytes of the window: the text in memory or the window's buffer.
const char* WindowData() { return state.textInMemory ? state.memoryText.data() : reading.window.data(); }

// The text file, opened on first use: while the window holds the whole file
// an open period may need no file access at all.
xDos::InFile& Text() {
  if (!source.file.IsOpen()) OpenSource();
  return source.file;
}

// Reads from the text file at offset until n bytes are in or the file ends.
std::size_t ReadTextAt(std::int64_t offset, char* buf, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const std::size_t r = Text().ReadAt(buf + got, n - got, static_cast<std::uint64_t>(offset) + got);
    if (r == 0) break;
    if (readObserver != nullptr) readObserver(offset + static_cast<std::int64_t>(got), r);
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
  if (WholeTextHeld()) return;   // the memory is all there is
  if (leaveHook != nullptr && !inLeaveHook) {
    // What the hook copies moves the window itself, forwards only.
    inLeaveHook = true;
    leaveHook();
    inLeaveHook = false;
    if (start >= reading.windowStart && end <= reading.windowEnd) return;
  }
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

// The stored bytes of line n, line end included, into line (its buffer is
// kept for the next line of a pass).
void ReadStoredLine(std::int32_t n, std::string& line) {
  if (!reading.open) xError::XError(xError::kText, "Use OpenTextBase !\a");
  line.clear();
  if (n < 1 || n > state.lineCount) return;
  if (!state.heldLines.empty()) {
    const std::size_t at =
        FirstNotBelow(state.heldLines, state.heldNext, n, [](const TextBaseState::HeldLine& h) { return h.line; });
    if (at < state.heldLines.size() && state.heldLines[at].line == n) {
      state.heldNext = at + 1;
      const TextBaseState::HeldLine& held = state.heldLines[at];
      line.assign(state.heldText, held.at, held.length);
      return;
    }
  }
  const auto bounds = LineBounds(n);
  if (!bounds) return;
  const auto [start, end] = *bounds;
  if (end <= start) return;
  const auto length = static_cast<std::size_t>(end - start);

  if (!WholeTextHeld() && length > reading.window.size()) {
    line.resize(length);
    line.resize(ReadTextAt(start, line.data(), length));
    return;
  }
  LoadWindow(start, end);
  // A file that shrank since the build gives what is left of the line.
  const std::int64_t available = std::min(end, reading.windowEnd) - start;
  if (available <= 0) return;
  line.assign(WindowData() + (start - reading.windowStart), static_cast<std::size_t>(available));
}

void DropCtrlZ(std::string& s) {
  // The build saw whether the file holds any at all; most files hold none.
  if (state.hasCtrlZ) std::erase(s, '\x1A');
}

}  // namespace

void OpenTextBase() {
  if (reading.open) CloseTextBase();
  if (state.builtOnDisk) reading.index.Open(indexFile.ReadablePath());
  reading.window.resize(state.windowSize);
  ResetWindow();
  if (state.wholeFileInWindow) {
    reading.windowStart = 0;
    reading.windowEnd = state.scannedSize;
  }
  reading.open = true;
}

void CloseTextBase() {
  reading.open = false;
  leaveHook = nullptr;
  reading.index.Close();
  std::vector<std::int64_t>().swap(reading.records);
  ResetWindow();
}

bool IsOpen() { return reading.open; }

void ReadLine(std::int32_t n, std::string& line) {
  ReadStoredLine(n, line);
  if (line.ends_with("\r\n"))
    line.resize(line.size() - 2);
  else if (line.ends_with('\n'))
    line.pop_back();
  DropCtrlZ(line);
}

std::string ReadLine(std::int32_t n) {
  std::string line;
  ReadLine(n, line);
  return line;
}

std::string ReadRawLine(std::int32_t n) {
  std::string line;
  ReadStoredLine(n, line);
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
  // The last line first: the cached index records follow the pass, and the
  // first line may lie before them.
  const auto to = LineBounds(last);
  if (!to) return std::nullopt;
  const auto from = LineStart(first);
  if (!from) return std::nullopt;
  const std::int64_t start = *from;
  if (to->second <= start) return std::nullopt;
  return ByteRange{start, to->second - start, last < state.lineCount || state.endsWithLineEnd};
}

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

void SetWindowLeaveHook(WindowLeaveHook hook) { leaveHook = hook; }

void SetReadObserverForTests(ReadObserver observer) { readObserver = observer; }

}  // namespace xText
