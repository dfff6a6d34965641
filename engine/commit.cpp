// Writing files back: every change is a new version of the file that
// replaces the old one in one atomic step, under the file's lock. This is
// the rewrite writer: unchanged lines as ranges, composed lines, the append.
#include "engine/commit.h"

#include <string>

#include "engine/backup.h"
#include "engine/group.h"
#include "engine/inidoc.h"
#include "platform/errors.h"
#include "run/messages.h"
#include "run/outfile.h"
#include "run/runstate.h"
#include "textstore/textbase.h"

namespace engine {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// True while the last line written has no line end yet; the next line then
// brings one first, so no two lines run together.
bool lastLineOpen = false;

// Unchanged lines are collected as one range and written when something else
// comes, so a run of them, however it was handed in, is one copy.
std::int32_t unchangedFirst = 1;
std::int32_t unchangedLast = 0;   // empty while below unchangedFirst

// Ranges from this size on are copied by the kernel, one copy instead of a
// read and a write; smaller ones go through the output buffer, where a call
// of their own would cost more than it saves.
constexpr std::int64_t kKernelCopyFrom = 4 * 1024;

void CloseOpenLine() {
  if (!lastLineOpen) return;
  run::OutWrite(xText::FileLineEnd());
  lastLineOpen = false;
}

void ForgetUnchangedLines() {
  unchangedFirst = 1;
  unchangedLast = 0;
}

void WriteUnchangedLines() {
  const std::int32_t first = unchangedFirst, last = unchangedLast;
  ForgetUnchangedLines();
  if (first > last) return;
  const auto range = xText::RawLineRange(first, last);
  if (!range) return;
  CloseOpenLine();
  // Ctrl-Z bytes must be dropped on the way, which only a read can do; text
  // in memory, or bound for memory, is copied from the window.
  if (range->length >= kKernelCopyFrom && !xText::HoldsCtrlZ() && !xText::TextInMemory() &&
      !run::OutInMemory()) {
    run::OutCopyFrom(xText::TextFile(), static_cast<std::uint64_t>(range->offset),
                        static_cast<std::uint64_t>(range->length));
    lastLineOpen = !range->endsWithLineEnd;
    return;
  }
  // Pieces end anywhere inside a line; only the last byte of all tells
  // whether the range ended without a line end.
  bool wrote = false;
  char lastByte = 0;
  xText::ReadRawLines(first, last, [&](std::string_view bytes) {
    run::OutWrite(bytes);
    wrote = true;
    lastByte = bytes.back();
  });
  if (wrote) lastLineOpen = lastByte != '\n';
}

}  // namespace

// Trailing Ctrl-Z bytes are no text (the text base drops them), however many
// an old editor padded the file with.
bool LastLineOfBytesLacksLineEnd(std::string_view bytes) {
  const std::size_t last = bytes.find_last_not_of('\x1A');
  if (last == std::string_view::npos) return false;
  if (last == 2 && bytes.starts_with(kBom)) return false;
  return bytes[last] != '\n';
}

// The same for a file, read backwards from its end.
bool LastLineLacksLineEnd(const std::string& name) {
  const std::int64_t size = xDos::FileSizeOf(name);
  if (size <= 0) return false;
  xDos::InFile in(name);
  constexpr std::int64_t kTail = 64;
  char buf[kTail];
  // Backwards a piece at a time to the last byte that is no Ctrl-Z.
  for (std::int64_t end = size; end > 0;) {
    const std::int64_t from = end > kTail ? end - kTail : 0;
    in.Seek(static_cast<std::uint64_t>(from));
    const std::size_t got = in.ReadFull(buf, static_cast<std::size_t>(end - from));
    for (std::size_t i = got; i-- > 0;) {
      if (buf[i] == '\x1A') continue;
      if (from + static_cast<std::int64_t>(i) == 2) {
        in.Seek(0);
        if (in.ReadFull(buf, 3) == 3 && std::string_view(buf, 3) == kBom) return false;
      }
      return buf[i] != '\n';
    }
    end = from;
  }
  return false;
}

// Starts the new version of `name` with all of its present bytes.
void StartWithOldBytes(const std::string& name) {
  xDos::InFile in(name);
  run::OutCopyFrom(in, 0, in.Size());
  in.Close();
}

xDos::FileLock LockForChange(const std::string& name) {
  xDos::FileLock lock;
  lock.Acquire(name, [&] {
    run::ShowNotice("Datei $" + name + "% wird von einem anderen Programm bearbeitet, warte ...");
  });
  return lock;
}

void CommitTemp() {
  // The backup asked for is made only for a change that happens.
  if (WritingIniVersion() && run::OutChangesTarget()) WritePendingBackup();
  run::OutCommit();
  TakeNewGroupState();
}

void AppendSectionAndReload() {
  const std::string& ini = IniName();
  const std::string& section = run::Token(3);
  const std::string& lineEnd = xText::FileLineEnd();
  // The leading line end closes a last line without one, or else leaves an
  // empty line before the new header.
  const IniContent content = CurrentIni();
  StartNewIniContent();
  content.CopyAll();
  run::OutWrite(lineEnd);
  run::OutWrite(section);
  run::OutWrite(lineEnd);
  CommitTemp();
  // Back onto the status line of the file, which the reload completes anew.
  run::BeginFileStatusAgain(ini);
  LoadIniDocument(ini);
  run::ShowInfo("Abschnitt: $" + section + "% angehangen.");
}

void BeginRewrite() {
  xText::OpenTextBase();
  // Unchanged lines are copied before the window moves past them, so the
  // rewrite reads no byte of the file twice.
  xText::SetWindowLeaveHook(WriteUnchangedLines);
  StartNewIniContent();
  // The mark is no part of line 1, so it survives when line 1 is replaced or dropped.
  run::OutWrite(xText::ByteOrderMark());
  lastLineOpen = false;
  ForgetUnchangedLines();
}

void EndRewrite() {
  WriteUnchangedLines();
  xText::CloseTextBase();
  CommitTemp();
}

void WriteRawLine(std::int32_t n) { WriteRawLines(n, n); }

void WriteRawLines(std::int32_t first, std::int32_t last) {
  if (first > last) return;
  if (unchangedFirst <= unchangedLast && first == unchangedLast + 1) {
    unchangedLast = last;
    return;
  }
  WriteUnchangedLines();
  unchangedFirst = first;
  unchangedLast = last;
}

void WriteNewLine(std::string_view text) {
  WriteUnchangedLines();
  CloseOpenLine();
  run::OutWrite(text);
  run::OutWrite(xText::FileLineEnd());
}

void WriteComposedLine(std::string_view bytes) {
  WriteUnchangedLines();
  CloseOpenLine();
  run::OutWrite(bytes);
  lastLineOpen = !bytes.empty() && bytes.back() != '\n';
}

void BeginAppend() {
  const IniContent content = CurrentIni();
  lastLineOpen = content.LastLineLacksLineEnd();
  ForgetUnchangedLines();
  StartNewIniContent();
  content.CopyAll();
}

void EndAppend() {
  WriteUnchangedLines();
  CommitTemp();
  lastLineOpen = false;
}

}  // namespace engine
