// Writing files back: every change is a new version of the file that
// replaces the old one in one atomic step, under the file's lock.
#include "engine/commit.h"

#include <string>

#include "engine/inidoc.h"
#include "run/messages.h"
#include "run/outfile.h"
#include "run/runstate.h"
#include "support/strings.h"
#include "textstore/textbase.h"

namespace engine {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// True while the last line written has no line end yet; the next line then
// brings one first, so no two lines run together.
bool lastLineOpen = false;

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

void CommitTemp() { driver::OutCommit(); }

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
  xDos::CopyFile(ini, backup, rules);
  driver::ShowInfo("Sicherheitskopie $" + xConvert::UpperCase(backup) + "% erstellt.");
}

void AppendSectionAndReload() {
  const std::string& ini = driver::Token(1);
  const std::string& section = driver::Token(3);
  const std::string& lineEnd = xText::FileLineEnd();
  // The leading line end closes a last line without one, or else leaves an
  // empty line before the new header.
  driver::OutCreateVersion(ini);
  StartWithOldBytes(ini);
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
  driver::OutCreateVersion(driver::Token(1));
  // The mark is no part of line 1, so it survives when line 1 is replaced or dropped.
  driver::OutWrite(xText::ByteOrderMark());
  lastLineOpen = false;
}

void EndRewrite() {
  xText::CloseTextBase();
  CommitTemp();
}

void WriteRawLine(std::int32_t n) {
  const std::string raw = xText::ReadRawLine(n);
  if (raw.empty()) return;
  CloseOpenLine();
  driver::OutWrite(raw);
  lastLineOpen = raw.back() != '\n';
}

void WriteRawLines(std::int32_t first, std::int32_t last) {
  // Pieces end anywhere inside a line; only the last byte of all tells
  // whether the range ended without a line end.
  bool wrote = false;
  char lastByte = 0;
  xText::ReadRawLines(first, last, [&](std::string_view bytes) {
    CloseOpenLine();
    driver::OutWrite(bytes);
    wrote = true;
    lastByte = bytes.back();
  });
  if (wrote) lastLineOpen = lastByte != '\n';
}

void WriteNewLine(std::string_view text) {
  CloseOpenLine();
  driver::OutWrite(text);
  driver::OutWrite(xText::FileLineEnd());
}

void BeginAppend() {
  const std::string& ini = driver::Token(1);
  lastLineOpen = LastLineLacksLineEnd(ini);
  driver::OutCreateVersion(ini);
  StartWithOldBytes(ini);
}

void EndAppend() {
  CommitTemp();
  lastLineOpen = false;
}

}  // namespace engine
