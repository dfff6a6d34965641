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
  driver::OutWrite(xText::FileLineEnd());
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
  // Ctrl-Z bytes must be dropped on the way, which only a read can do.
  if (range->length >= kKernelCopyFrom && !xText::HoldsCtrlZ()) {
    driver::OutCopyFrom(xText::TextFile(), static_cast<std::uint64_t>(range->offset),
                        static_cast<std::uint64_t>(range->length));
    lastLineOpen = !range->endsWithLineEnd;
    return;
  }
  // Pieces end anywhere inside a line; only the last byte of all tells
  // whether the range ended without a line end.
  bool wrote = false;
  char lastByte = 0;
  xText::ReadRawLines(first, last, [&](std::string_view bytes) {
    driver::OutWrite(bytes);
    wrote = true;
    lastByte = bytes.back();
  });
  if (wrote) lastLineOpen = lastByte != '\n';
}

// Whether text appended to the file would run into its last line. Trailing
// Ctrl-Z bytes are no text (the text base drops them), however many an old
// editor padded the file with, nor is a lone byte-order mark.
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
  driver::OutCopyFrom(in, 0, in.Size());
  in.Close();
}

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
    driver::ShowNotice("Datei $" + name + "% wird von einem anderen Programm bearbeitet, warte ...");
  });
  return lock;
}

void BeginTargetVersion(const std::string& target, bool appendToOld) {
  xDos::ReplaceRules rules;
  rules.refuseReadOnly = true;
  driver::OutCreateVersion(target, rules);
  if (appendToOld && xDos::FileExists(target)) StartWithOldBytes(target);
}

namespace {

// The batch group: its INI file (as named in token 1), the lock held for the
// whole group and, once a command of the group changed it, the working copy
// in the work-file directory that holds the group's state.
struct Group {
  bool active = false;
  std::string ini;
  xDos::FileLock lock;
  std::string workingCopy;   // empty until the first change
  std::string nextState;     // the work file being written, until its commit
};
Group group;

// A fresh name for a work file of this run, beside the temporary file.
std::string DrawWorkFileName() {
  const std::string& temp = driver::TempFileName;
  const std::size_t sep = temp.find_last_of("/\\");
  const std::string dir = sep == std::string::npos ? std::string() : temp.substr(0, sep + 1);
  return dir + "INI-" + xDos::RandomName(8) + ".WRK";
}

// Starts the new content of the INI file of token 1: inside a group the next
// state of the working copy, a private work file that is never flushed;
// otherwise a new version of the file itself.
void StartNewIniContent() {
  if (!group.active) {
    driver::OutCreateVersion(driver::Token(1));
    return;
  }
  // A name taken by somebody's entry is never touched: another is drawn.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const std::string name = DrawWorkFileName();
    if (driver::OutCreateWork(name)) {
      group.nextState = name;
      return;
    }
  }
  platform::RunTimeError(platform::kAccessDenied, "create", DrawWorkFileName());
}

}  // namespace

void BeginGroup(const std::string& ini) {
  EndGroup();
  group.active = true;
  group.ini = ini;
  group.lock = LockForChange(ini);
  xLog::HoldRecords();
}

void EndGroup() {
  if (!group.active) return;
  if (!group.workingCopy.empty()) xDos::CopyFile(group.workingCopy, group.ini);
  AbandonGroup();   // the working copy has done its part
  xLog::WriteHeldRecords();
}

void AbandonGroup() {
  if (!group.nextState.empty()) xDos::DeleteFile(group.nextState);
  if (!group.workingCopy.empty()) xDos::DeleteFile(group.workingCopy);
  group.lock.Release();
  group.active = false;
  group.ini.clear();
  group.workingCopy.clear();
  group.nextState.clear();
}

bool InGroup() { return group.active; }

const std::string& GroupFile() { return group.ini; }

std::string IniSourceName() {
  if (group.active && !group.workingCopy.empty()) return group.workingCopy;
  return driver::Token(1);
}

void CommitTemp() {
  driver::OutCommit();
  if (group.nextState.empty()) return;
  // Inside a group the change lands in the working copy only: no flush, no
  // replace of the INI file until the group ends.
  const std::string state = group.nextState;
  group.nextState.clear();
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
  const std::string& ini = driver::Token(1);
  const std::string backup = BackupName(ini);
  // A new file takes the name, so a link or somebody's file there is never written through.
  xDos::ReplaceRules rules;
  rules.followLinks = false;
  rules.refuseReadOnly = true;
  rules.metadataFrom = ini;
  // Inside a group the content before this line is the working copy's.
  xDos::CopyFile(IniSourceName(), backup, rules);
  driver::ShowInfo("Sicherheitskopie $" + xConvert::UpperCase(backup) + "% erstellt.");
}

void AppendSectionAndReload() {
  const std::string& ini = driver::Token(1);
  const std::string& section = driver::Token(3);
  const std::string& lineEnd = xText::FileLineEnd();
  // The leading line end closes a last line without one, or else leaves an
  // empty line before the new header.
  const std::string source = IniSourceName();
  StartNewIniContent();
  StartWithOldBytes(source);
  driver::OutWrite(lineEnd);
  driver::OutWrite(section);
  driver::OutWrite(lineEnd);
  CommitTemp();
  // Back onto the status line of the file, which the reload completes anew.
  driver::BeginFileStatusAgain(ini);
  LoadIniDocument();
  driver::ShowInfo("Abschnitt: $" + section + "% angehangen.");
}

void BeginRewrite() {
  xText::OpenTextBase();
  StartNewIniContent();
  // The mark is no part of line 1, so it survives when line 1 is replaced or dropped.
  driver::OutWrite(xText::ByteOrderMark());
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
  driver::OutWrite(text);
  driver::OutWrite(xText::FileLineEnd());
}

void WriteComposedLine(std::string_view bytes) {
  WriteUnchangedLines();
  CloseOpenLine();
  driver::OutWrite(bytes);
  lastLineOpen = !bytes.empty() && bytes.back() != '\n';
}

void BeginAppend() {
  const std::string source = IniSourceName();
  lastLineOpen = LastLineLacksLineEnd(source);
  ForgetUnchangedLines();
  StartNewIniContent();
  StartWithOldBytes(source);
}

void EndAppend() {
  WriteUnchangedLines();
  CommitTemp();
  lastLineOpen = false;
}

}  // namespace engine
