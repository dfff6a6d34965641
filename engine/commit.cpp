// Writing files back: every change is a new version of the file that
// replaces the old one in one atomic step, under the file's lock.
#include "engine/commit.h"

#include <string>

#include "engine/inidoc.h"
#include "platform/errors.h"
#include "run/messages.h"
#include "run/outfile.h"
#include "run/runstate.h"
#include "support/log.h"
#include "support/strings.h"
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

std::size_t ReadFull(xDos::InFile& in, char* buf, std::size_t n) {
  std::size_t got = 0;
  for (std::size_t r; got < n && (r = in.Read(buf + got, n - got)) > 0;) got += r;
  return got;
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

// Whether text appended to the file would run into its last line. Trailing
// Ctrl-Z bytes are no text (the text base drops them), however many an old
// editor padded the file with, nor is a lone byte-order mark.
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
    const std::size_t got = ReadFull(in, buf, static_cast<std::size_t>(end - from));
    for (std::size_t i = got; i-- > 0;) {
      if (buf[i] == '\x1A') continue;
      if (from + static_cast<std::int64_t>(i) == 2) {
        in.Seek(0);
        if (ReadFull(in, buf, 3) == 3 && std::string_view(buf, 3) == kBom) return false;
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

// The present content of the INI file of token 1: the bytes of a batch
// group's state in memory, or else the file that holds it.
struct IniContent {
  const std::string* bytes = nullptr;
  std::string file;

  bool LastLineLacksLineEnd() const {
    return bytes != nullptr ? LastLineOfBytesLacksLineEnd(*bytes) : engine::LastLineLacksLineEnd(file);
  }
  // Starts the new version with all of these bytes.
  void CopyAll() const {
    if (bytes != nullptr)
      run::OutWrite(*bytes);
    else
      StartWithOldBytes(file);
  }
};

}  // namespace

// The line end to write before appending to an existing target whose last
// line lacks one: the target's own line end, LF when it has none. Empty when
// nothing is needed.
std::string LineEndMissingAt(const std::string& name) {
  if (!LastLineLacksLineEnd(name)) return "";
  xDos::InFile in(name);
  char buf[4096];
  bool previousCr = false;
  for (std::size_t got; (got = in.Read(buf, sizeof buf)) > 0;) {
    for (std::size_t i = 0; i < got; ++i) {
      if (buf[i] == '\n') return previousCr ? "\r\n" : "\n";
      previousCr = buf[i] == '\r';
    }
  }
  return "\n";
}

xDos::FileLock LockForChange(const std::string& name) {
  xDos::FileLock lock;
  lock.Acquire(name, [&] {
    run::ShowNotice("Datei $" + name + "% wird von einem anderen Programm bearbeitet, warte ...");
  });
  return lock;
}

void BeginTargetVersion(const std::string& target, bool appendToOld) {
  xDos::ReplaceRules rules;
  rules.refuseReadOnly = true;
  run::OutCreateVersion(target, rules);
  if (appendToOld && xDos::FileExists(target)) StartWithOldBytes(target);
}

namespace {

// A group's state is held in memory while it is no larger than this.
std::uint64_t memoryStateAtMost = kGroupMemoryDefault;

// The batch group: its INI file (as named in token 1), the lock held for the
// whole group and, once a command of the group changed it, the working copy
// that holds the group's state: in memory, or in a work file beside the
// temporary file once it outgrew memoryStateAtMost.
struct Group {
  bool active = false;
  std::string ini;
  xDos::FileLock lock;
  bool writing = false;      // the output file is the group's next state
  std::string workingCopy;   // the work file of the state, if it is on disk
};
Group group;

// States in memory, written in turn: the next one goes into the other
// buffer, whose room is kept, while the text base reads the present one
// (every change of a group starts from the state its line loaded). A buffer
// outlives its group only as long as the text base may read it.
struct MemoryStates {
  std::string bytes[2];
  int current = -1;   // the group's state, -1 when it is not in memory
  int next = -1;      // the one being written
  int read = -1;      // the one the text base reads

  int Spare() const { return current == 0 ? 1 : 0; }
  // Gives back the room of those that hold nothing needed.
  void Release() {
    for (int i = 0; i < 2; ++i)
      if (i != current && i != next && i != read) std::string().swap(bytes[i]);
  }
};
MemoryStates memory;

// A fresh name for a work file of this run, beside the temporary file.
std::string DrawWorkFileName() {
  const std::string& temp = run::TempFileName;
  const std::size_t sep = temp.find_last_of("/\\");
  const std::string dir = sep == std::string::npos ? std::string() : temp.substr(0, sep + 1);
  return dir + "INI-" + xDos::RandomName(8) + ".WRK";
}

IniContent CurrentIni() {
  if (group.active && memory.current >= 0) return {&memory.bytes[memory.current], {}};
  if (group.active && !group.workingCopy.empty()) return {nullptr, group.workingCopy};
  return {nullptr, run::Token(1)};
}

// Starts the new content of the INI file of token 1: inside a group the next
// state of the working copy, in memory or in a private work file that is
// never flushed; otherwise a new version of the file itself.
void StartNewIniContent() {
  if (!group.active) {
    run::OutCreateVersion(run::Token(1));
    return;
  }
  group.writing = true;
  // Once on disk, a group's state stays there; a file too large from the
  // start goes there right away.
  const auto atMost = static_cast<std::int64_t>(memoryStateAtMost);
  const bool onDisk = !group.workingCopy.empty() || (memory.current < 0 && xDos::FileSizeOf(group.ini) > atMost);
  if (onDisk) {
    run::OutCreateWork(DrawWorkFileName);
    return;
  }
  memory.next = memory.Spare();
  run::OutCreateMemory(memory.bytes[memory.next], memoryStateAtMost, DrawWorkFileName);
}

}  // namespace

void SetGroupMemoryLimit(std::uint64_t bytes) { memoryStateAtMost = bytes; }

void BeginGroup(const std::string& ini) {
  EndGroup();
  group.active = true;
  group.ini = ini;
  group.lock = LockForChange(ini);
  xLog::HoldRecords();
}

void EndGroup() {
  if (!group.active) return;
  if (memory.current >= 0)
    xDos::CopyBytes(memory.bytes[memory.current], group.ini);
  else if (!group.workingCopy.empty())
    xDos::CopyFile(group.workingCopy, group.ini);
  AbandonGroup();   // the working copy has done its part
  xLog::WriteHeldRecords();
}

void AbandonGroup() {
  if (group.writing) run::OutAbandonWork();
  if (!group.workingCopy.empty()) xDos::DeleteFile(group.workingCopy);
  group.lock.Release();
  group.active = false;
  group.writing = false;
  group.ini.clear();
  group.workingCopy.clear();
  memory.current = memory.next = -1;
  memory.Release();
}

bool InGroup() { return group.active; }

const std::string& GroupFile() { return group.ini; }

void UseIniAsText() {
  const IniContent content = CurrentIni();
  if (content.bytes != nullptr) {
    xText::SetTextBytes(run::Token(1), *content.bytes);
    memory.read = memory.current;
    return;
  }
  xText::SetTextFile(content.file, content.file != run::Token(1));
  memory.read = -1;
  memory.Release();
}

void CommitTemp() {
  run::OutCommit();
  if (!group.writing) return;
  group.writing = false;
  const std::string state = run::OutWorkFile();
  if (state.empty()) {
    // The change lands in the working copy only: no replace of the INI file
    // until the group ends.
    memory.current = memory.next;
    memory.next = -1;
    return;
  }
  // The state outgrew memory and went to a work file: from now on the
  // working copy is on disk.
  memory.current = memory.next = -1;
  memory.Release();
  for (int attempt = 0;; ++attempt) {
    const bool own = !group.workingCopy.empty();
    if (!own) group.workingCopy = DrawWorkFileName();
    if (xDos::MoveWorkFile(state, group.workingCopy, own)) return;
    // Somebody's entry has the name: draw another.
    group.workingCopy.clear();
    if (attempt == 50) platform::RunTimeError(platform::kAccessDenied, "rename", state);
  }
}

std::string BackupName(std::string_view iniName) {
  const std::size_t sep = iniName.find_last_of("/\\");
  const std::size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
  // The leading dot of a hidden file is part of its name: otherwise every
  // dot-file of a directory would share the one backup ".BAK".
  const std::size_t from = nameStart < iniName.size() && iniName[nameStart] == '.' ? nameStart + 1 : nameStart;
  const std::size_t dot = iniName.find('.', from);
  if (dot == std::string_view::npos) return std::string(iniName) + ".BAK";
  return std::string(iniName.substr(0, dot + 1)) + "BAK";
}

void StandardOutputData::Write(std::string_view bytes) {
  pending_ += bytes;
  if (pending_.size() >= 64 * 1024) Flush();
}

void StandardOutputData::Flush() {
  xDos::WriteStandardOutput(pending_);
  pending_.clear();
}

void MakeBackup() {
  const std::string& ini = run::Token(1);
  const std::string backup = BackupName(ini);
  // A new file takes the name, so a link or somebody's file there is never written through.
  xDos::ReplaceRules rules;
  rules.followLinks = false;
  rules.refuseReadOnly = true;
  rules.metadataFrom = ini;
  // Inside a group the content before this line is the working copy's.
  const IniContent content = CurrentIni();
  if (content.bytes != nullptr)
    xDos::CopyBytes(*content.bytes, backup, rules);
  else
    xDos::CopyFile(content.file, backup, rules);
  run::ShowInfo("Sicherheitskopie $" + xConvert::UpperCase(backup) + "% erstellt.");
}

void AppendSectionAndReload() {
  const std::string& ini = run::Token(1);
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
  LoadIniDocument();
  run::ShowInfo("Abschnitt: $" + section + "% angehangen.");
}

void BeginRewrite() {
  xText::OpenTextBase();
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
