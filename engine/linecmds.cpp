// The line commands ZA, ZL and ZE and the section walk that the line commands
// share: the file is copied into the temporary file section by section, and
// only the sections that the section parameter selects are treated.
#include "engine/linecmds.h"

#include <string>
#include <vector>

#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "engine/report.h"
#include "engine/wildcard.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "support/strings.h"
#include "textstore/textbase.h"

namespace engine {

std::int32_t ActionCount = 0;

namespace {

std::string UnderSection(const std::string& sectionName) {
  return " unter Abschnitt " + Highlit(sectionName);
}

}  // namespace

bool BelowActionLimit() { return ActionCount < run::Options.maxActions; }

bool AddsBeforeLastLine(int s) {
  const SectionEntry& section = SectionIndex.Entries[s];
  if (section.LastLine <= section.FirstLine) return false;
  return xText::ReadLine(section.LastLine).find_first_not_of(" \t") == std::string::npos;
}

void SectionWalk(bool limitPerSection, const std::function<void(int section)>& treatSection) {
  BeginRewrite();
  std::int32_t next = 1;   // first line not yet written
  for (int s = 1; s <= SectionIndex.Count; ++s) {
    const SectionEntry& section = SectionIndex.Entries[s];
    WriteRawLines(next, section.FirstLine - 1);
    const bool selected = IsMatched(s) && (!limitPerSection || BelowActionLimit());
    if (selected) {
      treatSection(s);
    } else {
      WriteRawLines(section.FirstLine, section.LastLine);
    }
    next = section.LastLine + 1;
  }
  // Lines behind the last section (none: the last section ends the file),
  // or the whole file when it has no section.
  WriteRawLines(next, xText::LineCount());
  EndRewrite();
}

void ReportLineNotFound(const std::string& linePattern) {
  run::SetErrorNumber(run::error::kLineMissing);
  const std::string where = WholeFileMode() ? "" : UnderSection(run::Token(3));
  ErrorOrInfo("Zeile: " + Highlit(linePattern) + where + " nicht gefunden.", run::error::kLineMissing);
}

void AppendLine() {
  const std::string& sectionParam = run::Token(3);
  const std::string& line = run::Token(4);
  SectionFound found = FindSection(sectionParam);
  if (MatchList.MatchCount >= 2) {
    run::ReportError(run::kErrSectionNotUnique, sectionParam);
    return;
  }
  if (!found.found && run::Options.force) {
    if (RefuseHeader(sectionParam)) return;
    AppendSectionAndReload();
    found = FindSection(sectionParam);
  }
  if (!found.found) {
    run::ReportError(run::kErrSectionMissing, sectionParam);
    return;
  }
  const SectionEntry& section = SectionIndex.Entries[found.first];
  const bool atTop = run::Options.insertAtTop;

  BeginRewrite();
  const bool beforeLast = AddsBeforeLastLine(found.first);
  // With /D an identical body line is dropped, so the line moves instead of doubling.
  std::int32_t duplicate = 0;
  if (run::Options.checkDuplicates) {
    for (std::int32_t n = section.FirstLine + 1; n <= section.LastLine && duplicate == 0; ++n) {
      if (xText::ReadLine(n) == line) duplicate = n;
    }
  }
  for (std::int32_t n = 1; n <= xText::LineCount(); ++n) {
    const bool inBody = n > section.FirstLine && n <= section.LastLine;
    if (inBody) {
      if (n == section.FirstLine + 1 && atTop) WriteNewLine(line);
      if (n == section.LastLine && !atTop && beforeLast) WriteNewLine(line);
    }
    if (n != duplicate) WriteRawLine(n);
    // Behind a last line of text; a header without body gets it right below.
    if (n == section.LastLine && !atTop && !beforeLast) WriteNewLine(line);
    else if (n == section.FirstLine && section.FirstLine == section.LastLine) WriteNewLine(line);
  }
  EndRewrite();

  Info("Zeile: " + Highlit(line) + (WholeFileMode() ? "" : UnderSection(sectionParam)) + " angehangen.");
}

void DeleteLines() {
  const std::string& sectionParam = run::Token(3);
  const std::string& pattern = run::Token(4);
  ActionCount = 0;
  if (!SectionFoundOrReported(sectionParam)) return;
  const bool wholeFile = WholeFileMode();
  // Once a section is entered every matching line in it goes, even past /M.
  SectionWalk(true, [&](int s) {
    const SectionEntry& section = SectionIndex.Entries[s];
    TreatFittingLines(s, pattern, false, [&](std::int32_t, const std::string& text) {
      ++ActionCount;
      if (wholeFile)
        Info("Zeile: " + Highlit(text) + "  gel\x94scht.");
      else
        Info("Zeile: " + Highlit(text) + UnderSection(section.Name) + " gel\x94scht.");
    });
  });
  if (ActionCount == 0) ReportLineNotFound(pattern);
}

void TreatFittingLines(int s, const std::string& linePattern, bool limitEachLine,
                       const std::function<void(std::int32_t n, const std::string& text)>& treat) {
  const SectionEntry& section = SectionIndex.Entries[s];
  for (std::int32_t n = section.FirstLine; n <= section.LastLine; ++n) {
    const std::string text = xText::ReadLine(n);
    if (LineMatches(linePattern, text) && (!limitEachLine || BelowActionLimit()))
      treat(n, text);
    else
      WriteRawLine(n);
  }
}

bool HandleMissingSection(const std::string& sectionParam, const std::string& line, bool announce) {
  if (FindSection(sectionParam).found) return false;
  if (!run::Options.force) {
    run::ReportError(run::kErrSectionMissing, sectionParam);
    return true;
  }
  if (RefuseHeader(sectionParam)) return true;
  // The INI file is extended in place; no temporary file is needed.
  BeginAppend();
  WriteNewLine(sectionParam);
  if (announce) Info("Abschnitt: " + Highlit(sectionParam) + " angehangen.");
  WriteNewLine(line);
  if (announce) Info("Zeile: " + Highlit(line) + " eingetragen.");
  EndAppend();
  return true;
}

void ChangeLines() {
  const std::string& sectionParam = run::Token(3);
  const std::string& pattern = run::Token(4);
  const std::string& newLine = run::Token(5);
  ActionCount = 0;
  if (HandleMissingSection(sectionParam, newLine, true)) return;
  const bool wholeFile = WholeFileMode();
  const bool force = run::Options.force;

  SectionWalk(true, [&](int s) {
    const SectionEntry& section = SectionIndex.Entries[s];
    const std::string where = wholeFile ? "" : UnderSection(section.Name);
    bool done = false;
    auto replaceIfMatching = [&](std::int32_t n) {
      const std::string text = xText::ReadLine(n);
      if (!LineMatches(pattern, text) || !BelowActionLimit()) return false;
      WriteNewLine(newLine);
      ++ActionCount;
      done = true;
      Info("Zeile: " + Highlit(text) + where + " in " + Highlit(newLine) + " ge\x84ndert.");
      return true;
    };
    auto addIfForced = [&](std::int32_t n) {
      if (n != section.LastLine || done || !force) return;
      WriteNewLine(newLine);
      done = true;
      Info("Zeile: " + Highlit(newLine) + where + " eingetragen.");
    };

    if (!run::Options.insertAtTop) {
      for (std::int32_t n = section.FirstLine; n <= section.LastLine; ++n) {
        if (!replaceIfMatching(n)) WriteRawLine(n);
        addIfForced(n);
      }
    } else {
      // The changed lines move under the header, the others follow in order.
      WriteRawLine(section.FirstLine);
      std::vector<bool> replaced(static_cast<std::size_t>(section.LastLine - section.FirstLine + 1), false);
      for (std::int32_t n = section.FirstLine + 1; n <= section.LastLine; ++n) {
        replaced[static_cast<std::size_t>(n - section.FirstLine)] = replaceIfMatching(n);
        addIfForced(n);
      }
      for (std::int32_t n = section.FirstLine + 1; n <= section.LastLine; ++n) {
        if (!replaced[static_cast<std::size_t>(n - section.FirstLine)]) WriteRawLine(n);
      }
    }
    if (!done) ReportLineNotFound(pattern);
  });
}

}  // namespace engine
