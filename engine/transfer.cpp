// The section transfer commands: AX writes sections to a file, AB inserts a
// block file at the end of a section, BA adds a block file to the INI file.
#include "engine/transfer.h"

#include <cstdint>
#include <string>

#include "engine/commit.h"
#include "engine/exporttarget.h"
#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "engine/linecmds.h"
#include "engine/report.h"
#include "run/envrefs.h"
#include "run/messages.h"
#include "run/outfile.h"
#include "run/runstate.h"
#include "support/dos.h"
#include "support/strings.h"
#include "textstore/textbase.h"

namespace engine {

namespace {

constexpr char kCtrlZ = '\x1A';

bool HasAt(const std::string& fileParam) { return !fileParam.empty() && fileParam[0] == '@'; }

// The file name of a file parameter: everything after its first character.
std::string FileNameOf(const std::string& fileParam) {
  return fileParam.empty() ? std::string() : fileParam.substr(1);
}

void TakeBlockLine(std::string& line, int s, bool duplicates) {
  // Lines are not cut: block lines may be as long as any other line.
  if (xConvert::CountChar(line, '%') >= 2) run::ExpandEnvironmentRefs(line, std::string::npos);
  if (duplicates)
    WriteIfAbsent(line, s);
  else
    WriteNewLine(line);
}

// Splits the bytes of a block file into lines as they arrive: CR, LF and
// CR LF end a line, Ctrl-Z ends the file, a leading byte-order mark belongs
// to no line.
class BlockLines {
 public:
  BlockLines(int s, bool duplicates) : s_(s), duplicates_(duplicates) {}

  // False once Ctrl-Z has ended the block.
  bool Feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (atStart_) {
        if (c == kByteOrderMark[markSeen_]) {
          if (++markSeen_ == 3) atStart_ = false;
          continue;
        }
        // Only part of a mark: those bytes are text after all.
        line_.append(kByteOrderMark, markSeen_);
        atStart_ = false;
      }
      if (afterCr_ && c == '\n') {
        afterCr_ = false;
        continue;
      }
      afterCr_ = false;
      if (c == kCtrlZ) {
        Finish();
        return false;
      }
      if (c == '\r' || c == '\n') {
        TakeBlockLine(line_, s_, duplicates_);
        line_.clear();
        afterCr_ = c == '\r';
        continue;
      }
      line_ += c;
    }
    return true;
  }

  void Finish() {
    if (atStart_) line_.append(kByteOrderMark, markSeen_);
    atStart_ = false;
    if (!line_.empty()) TakeBlockLine(line_, s_, duplicates_);
    line_.clear();
  }

 private:
  static constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";
  int s_;
  bool duplicates_;
  std::string line_;
  bool afterCr_ = false;   // an LF right after a CR belongs to that line end
  bool atStart_ = true;    // no byte but a part of a mark seen yet
  std::size_t markSeen_ = 0;
};

// Standard input is read once: every INI file of a list gets the same block.
const std::string& StandardInputBlock() {
  static const std::string bytes = xDos::ReadStandardInput();
  return bytes;
}

}  // namespace

void CopyBlockFile(const std::string& name, int s, bool duplicates) {
  BlockLines lines(s, duplicates);
  if (IsStandardStream(name)) {
    if (lines.Feed(StandardInputBlock())) lines.Finish();
    return;
  }
  xDos::InFile in(name);
  // Read under its shared lock, so that no run writes it in place meanwhile.
  xDos::FileLock lock;
  lock.AcquireShared(in.Descriptor(), name);
  // Only the bytes the block file holds now: when it is the INI file being
  // appended to, what the command adds must not be read back.
  std::uint64_t left = in.Size();
  char buf[64 * 1024];
  bool going = true;
  for (std::size_t got; going && left > 0 && (got = in.Read(buf, sizeof buf)) > 0;) {
    if (got > left) got = static_cast<std::size_t>(left);
    left -= got;
    going = lines.Feed(std::string_view(buf, got));
  }
  if (going) lines.Finish();
  in.Close();
}

void WriteIfAbsent(const std::string& line, int s) {
  const SectionEntry& section = SectionIndex.Entries[s];
  for (std::int32_t n = section.FirstLine + 1; n <= section.LastLine; ++n) {
    if (xText::ReadLine(n) == line) return;
  }
  WriteNewLine(line);
}

void SectionToFile() {
  ExportTarget target;
  if (!target.Check(run::Token(3), run::Token(4))) return;
  target.Begin();
  // The first header must not run into a last line without its line end.
  target.CloseOldLastLine();
  xText::OpenTextBase();
  ActionCount = 0;
  for (int k = 1; k <= MatchList.MatchCount; ++k) {
    if (!BelowActionLimit()) break;
    ++ActionCount;
    const SectionEntry& section = SectionIndex.Entries[MatchList.Entries[k]];
    // The lines go over exactly as they stand, line ends included.
    for (std::int32_t n = section.FirstLine; n <= section.LastLine; ++n) target.Write(xText::ReadRawLine(n));
    Info("Abschnitt: " + Highlit(section.Name) + " in Datei: " + Highlit(target.Name()) + " geschrieben.");
  }
  xText::CloseTextBase();
  target.Finish();
}

void AppendBlockToSection() {
  const std::string& sectionParam = run::Token(3);
  const std::string& fileParam = run::Token(4);
  const bool force = run::Options.force;
  SectionFound found = FindSection(sectionParam);
  if (MatchList.MatchCount >= 2) {
    run::ReportError(run::kErrSectionNotUnique, sectionParam);
    return;
  }
  const bool hasAt = HasAt(fileParam);
  const std::string name = xConvert::TrimRight(FileNameOf(fileParam));
  // Standard input only through "@-"; never a file named "-".
  const bool blockExists = IsStandardStream(name) ? hasAt : xDos::FileExists(name);

  if ((found.found || force) && hasAt && blockExists) {
    if (!found.found) {
      if (RefuseHeader(sectionParam)) return;
      AppendSectionAndReload();
      Info("Abschnitt: " + Highlit(sectionParam) + " an Datei: " + Highlit(name) + " angehangen.");
      // The new section is empty, so there is nothing to compare with; the
      // check stays off for the rest of the run.
      run::Options.checkDuplicates = false;
      found = FindSection(sectionParam);
    }
    const int s = found.first;
    const SectionEntry& section = SectionIndex.Entries[s];
    BeginRewrite();
    for (std::int32_t n = 1; n <= xText::LineCount(); ++n) {
      WriteRawLine(n);
      // After the section's trailing blank lines and comments, right before the next header.
      if (n == section.LastLine) CopyBlockFile(name, s, run::Options.checkDuplicates);
    }
    EndRewrite();
    Info("Abschnitt: " + Highlit(section.Name) + " um Datei: " + Highlit(name) + " erweitert.");
    return;
  }

  if (force) {
    if (!found.found && blockExists) {
      if (RefuseHeader(sectionParam)) return;
      // Reached when the parameter lacks its "@": its first character is dropped all the same.
      BeginAppend();
      WriteNewLine(sectionParam);
      CopyBlockFile(name, 0, false);
      EndAppend();
      Info("Abschnitt: " + Highlit(sectionParam) + " um Datei: " + Highlit(name) + " erweitert.");
    } else if (!found.found || hasAt) {
      Info("Datei: " + Highlit(name) + " nicht gefunden.");
    }
    return;
  }

  if (!found.found) run::ReportError(run::kErrSectionMissing, sectionParam);
  if (!hasAt)
    run::ReportError(run::kErrNoFileAssigned, fileParam);
  else if (!blockExists)
    run::ReportError(run::kErrFileMissing, name);
}

void AppendBlock() {
  const std::string& fileParam = run::Token(3);
  const std::string name = FileNameOf(fileParam);
  if (HasAt(fileParam) && (IsStandardStream(name) || xDos::FileExists(name))) {
    if (run::Options.insertAtTop) {
      // The block goes on top, behind the byte-order mark that BeginRewrite keeps.
      BeginRewrite();
      CopyBlockFile(name, 0, false);
      for (std::int32_t n = 1; n <= xText::LineCount(); ++n) WriteRawLine(n);
      EndRewrite();
    } else {
      BeginAppend();
      CopyBlockFile(name, 0, false);
      EndAppend();
    }
    Info("Datei: " + Highlit(name) + " angehangen.");
    return;
  }
  if (run::Options.force) return;
  if (!HasAt(fileParam))
    run::ReportError(run::kErrNoFileAssigned, fileParam);
  else
    run::ReportError(run::kErrFileMissing, name);
}

}  // namespace engine
