// The section transfer commands: AX writes sections to a file, AB inserts a
// block file at the end of a section, BA adds a block file to the INI file.
#include "engine/transfer.h"

#include <cstdint>
#include <string>

#include "engine/commit.h"
#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "engine/linecmds.h"
#include "platform/host.h"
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

// Messages keep the 255-byte limit even when they quote a long name.
void Info(const std::string& text) { driver::ShowInfo(xConvert::Cut255(text)); }

std::string Highlit(const std::string& text) { return "$" + text + "%"; }

bool HasAt(const std::string& fileParam) { return !fileParam.empty() && fileParam[0] == '@'; }

// The file name of a file parameter: everything after its first character.
std::string FileNameOf(const std::string& fileParam) {
  return fileParam.empty() ? std::string() : fileParam.substr(1);
}

void TakeBlockLine(std::string& line, int s, bool duplicates) {
  // Lines are not cut: block lines may be as long as any other line.
  if (xConvert::CountChar(line, '%') >= 2) driver::ExpandEnvironmentRefs(line, std::string::npos);
  if (duplicates)
    WriteIfAbsent(line, s);
  else
    WriteNewLine(line);
}

}  // namespace

void CopyBlockFile(const std::string& name, int s, bool duplicates) {
  platform::InFile in(name);
  // Only the bytes the block file holds now: when it is the INI file being
  // appended to, what the command adds must not be read back.
  std::uint64_t left = in.Size();
  std::string line;
  bool afterCr = false;   // an LF right after a CR belongs to that line end
  char buf[64 * 1024];
  for (std::size_t got; left > 0 && (got = in.Read(buf, sizeof buf)) > 0;) {
    if (got > left) got = static_cast<std::size_t>(left);
    left -= got;
    for (std::size_t i = 0; i < got; ++i) {
      const char c = buf[i];
      if (afterCr && c == '\n') {
        afterCr = false;
        continue;
      }
      afterCr = false;
      if (c == kCtrlZ) {
        if (!line.empty()) TakeBlockLine(line, s, duplicates);
        in.Close();
        return;
      }
      if (c == '\r' || c == '\n') {
        TakeBlockLine(line, s, duplicates);
        line.clear();
        afterCr = c == '\r';
        continue;
      }
      line += c;
    }
  }
  if (!line.empty()) TakeBlockLine(line, s, duplicates);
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
  const std::string& sectionParam = driver::Token(3);
  const std::string& fileParam = driver::Token(4);
  const driver::RunOptions& options = driver::Options;
  if (!HasAt(fileParam)) {
    driver::ReportError(driver::kErrNoFileAssigned, fileParam);
    return;
  }
  const std::string name = FileNameOf(fileParam);
  if (!FindSection(sectionParam).found) {
    if (options.force)
      Info("Abschnitt: " + Highlit(sectionParam) + " fehlt, Datei: " + Highlit(name) + " nicht erstellt.");
    else
      driver::ReportError(driver::kErrSectionMissing, sectionParam);
    return;
  }
  const bool targetExists = xDos::FileExists(name);
  if (targetExists && !options.force && !options.overwriteTarget && !options.appendTarget) {
    driver::ReportError(driver::kErrText, xConvert::Cut255("Datei: " + name + " existiert bereits."),
                        driver::error::kTargetExists);
    return;
  }
  // The sections go to the temporary file first, so that a target that is
  // the INI file itself is not emptied before its lines have been read.
  driver::OutCreateTemp();
  xText::OpenTextBase();
  ActionCount = 0;
  for (int k = 1; k <= MatchList.MatchCount; ++k) {
    if (!BelowActionLimit()) break;
    ++ActionCount;
    const SectionEntry& section = SectionIndex.Entries[MatchList.Entries[k]];
    // The lines go over exactly as they stand, line ends included.
    for (std::int32_t n = section.FirstLine; n <= section.LastLine; ++n) driver::OutWrite(xText::ReadRawLine(n));
    Info("Abschnitt: " + Highlit(section.Name) + " in Datei: " + Highlit(name) + " geschrieben.");
  }
  xText::CloseTextBase();
  driver::OutClose();

  if (targetExists && options.appendTarget) {
    // The first header must not run into a last line without its line end.
    const std::string closing = LineEndMissingAt(name);
    driver::OutOpenAppend(name);
    driver::OutWrite(closing);
    CopyTempToOutput();
    driver::OutClose();
  } else {
    // Replaced in one step: the target may be the INI file itself.
    platform::ReplaceFileSafely(driver::TempFileName, name);
  }
}

void AppendBlockToSection() {
  const std::string& sectionParam = driver::Token(3);
  const std::string& fileParam = driver::Token(4);
  const bool force = driver::Options.force;
  SectionFound found = FindSection(sectionParam);
  if (MatchList.MatchCount >= 2) {
    driver::ReportError(driver::kErrSectionNotUnique, sectionParam);
    return;
  }
  const bool hasAt = HasAt(fileParam);
  const std::string name = xConvert::TrimRight(FileNameOf(fileParam));
  const bool blockExists = xDos::FileExists(name);

  if ((found.found || force) && hasAt && blockExists) {
    if (!found.found) {
      if (RefuseHeader(sectionParam)) return;
      AppendSectionAndReload();
      Info("Abschnitt: " + Highlit(sectionParam) + " an Datei: " + Highlit(name) + " angehangen.");
      // The new section is empty, so there is nothing to compare with; the
      // check stays off for the rest of the run.
      driver::Options.checkDuplicates = false;
      found = FindSection(sectionParam);
    }
    const int s = found.first;
    const SectionEntry& section = SectionIndex.Entries[s];
    BeginRewrite();
    for (std::int32_t n = 1; n <= xText::LineCount(); ++n) {
      WriteRawLine(n);
      // After the section's trailing blank lines and comments, right before the next header.
      if (n == section.LastLine) CopyBlockFile(name, s, driver::Options.checkDuplicates);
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

  if (!found.found) driver::ReportError(driver::kErrSectionMissing, sectionParam);
  if (!hasAt)
    driver::ReportError(driver::kErrNoFileAssigned, fileParam);
  else if (!blockExists)
    driver::ReportError(driver::kErrFileMissing, name);
}

void AppendBlock() {
  const std::string& fileParam = driver::Token(3);
  const std::string name = FileNameOf(fileParam);
  if (HasAt(fileParam) && xDos::FileExists(name)) {
    if (driver::Options.insertAtTop) {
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
  if (driver::Options.force) return;
  if (!HasAt(fileParam))
    driver::ReportError(driver::kErrNoFileAssigned, fileParam);
  else
    driver::ReportError(driver::kErrFileMissing, name);
}

}  // namespace engine
