// The text base: random access by line number to a text file of any size
// through a line index held in memory (up to 10,001 lines) or in an index
// file on disk, read through a window of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/dos.h"

namespace xText {

void ResetTextBase();                       // start-up state: nothing set, not open
void SetIndexFile(const std::string& name);
// Removes the index file this run created, if any; an entry at the index
// name that the run did not create is never touched.
void RemoveIndexFile();
// Gives a fresh index file name when the set one is taken by an entry that
// cannot be removed (the driver draws new work-file names). Without it, such
// a name is a run-time error.
using IndexNameDrawer = std::string (*)();
void SetIndexNameDrawer(IndexNameDrawer draw);
// A missing file is a library error report and ends the run. A work file of
// this run, which nobody else changes, is read without the file's lock.
void SetTextFile(const std::string& name, bool ownWorkFile = false);
// Text held in memory by the caller, who keeps the bytes unchanged and alive
// until another text is set; `name` stands for it in messages. No file is
// read: the bytes are the window.
void SetTextBytes(const std::string& name, std::string_view bytes);
bool TextInMemory();
void SetMemoryIndex(bool memory);
bool UsesDiskIndex();
// A record of the index file tells offsets apart within 4 GiB; tests give a
// smaller power of two, so that what lies beyond is tried on small files.
void SetIndexRecordSpanForTests(std::int64_t span);
// The read window holds a MiB; tests make it small, so that a pass over a
// small file moves it many times.
void SetWindowSizeForTests(std::size_t size);
// Called (tests) with the offset and length of every read of the text file
// after the build.
using ReadObserver = void (*)(std::int64_t offset, std::size_t length);
void SetReadObserverForTests(ReadObserver observer);
// Called before the window moves on from the bytes it holds, so that a
// caller that still has to copy some of them copies them while they are
// there: a pass then reads each byte once. Not called for the moves of the
// hook's own reads; null for none. CloseTextBase ends it.
using WindowLeaveHook = void (*)();
void SetWindowLeaveHook(WindowLeaveHook hook);
void BuildTextIndex();
void OpenTextBase();
void CloseTextBase();
bool IsOpen();
std::int32_t LineCount();
// Line n without its own line end (CR LF or LF) and without Ctrl-Z bytes;
// empty for n outside 1..LineCount.
std::string ReadLine(std::int32_t n);
// The same into line, whose buffer a pass over many lines keeps.
void ReadLine(std::int32_t n, std::string& line);
// Line n with its line end, Ctrl-Z bytes removed.
std::string ReadRawLine(std::int32_t n);
// Passes the stored bytes of lines first..last (line ends kept, Ctrl-Z bytes
// removed) to sink in large pieces: the fast way to copy unchanged lines.
void ReadRawLines(std::int32_t first, std::int32_t last, const std::function<void(std::string_view)>& sink);
// Where lines first..last lie in the text file, as stored (Ctrl-Z bytes
// included), for a copy that needs no reads; nullopt when they hold no byte.
struct ByteRange {
  std::int64_t offset;
  std::int64_t length;
  bool endsWithLineEnd;   // false only for a last line of the file without one
};
std::optional<ByteRange> RawLineRange(std::int32_t first, std::int32_t last);
// Whether any byte of the file is a Ctrl-Z, which every read drops.
bool HoldsCtrlZ();
// The open text file, for such a copy; there is none for a text in memory.
xDos::InFile& TextFile();
// False only when line n surely does not hold c; a cheap test before ReadLine.
bool LineMayContain(std::int32_t n, char c);
// The first line from n on for which LineMayContain(c) is true;
// LineCount() + 1 when there is none. Passes over the others in one search;
// for "[" (where headers are) the scan of the build has noted the lines.
std::int32_t NextLineMayContain(std::int32_t n, char c);
// The line end of the file: its first line end, or LF when it has none.
const std::string& FileLineEnd();
// The UTF-8 byte-order mark at the start of the file, or empty.
const std::string& ByteOrderMark();
void ReleaseTextIndex();

}  // namespace xText
