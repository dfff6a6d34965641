// The commands on whole sections: add (AA), delete (AL), rename (AU), copy
// (AK) and convert to capitals or small letters (AGR, AKL).
#include <string>

#include "engine/commit.h"
#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "engine/linecmds.h"
#include "engine/report.h"
#include "engine/wildcard.h"
#include "run/messages.h"
#include "run/outfile.h"
#include "run/runstate.h"
#include "support/strings.h"
#include "textstore/textbase.h"

namespace engine {

namespace {

// A new header is written as typed, so it must not be a pattern.
bool HasWildcard(const std::string& text) {
  return HoldsWildcard(text);
}

// The checks AU and AK share before they touch the file. Returns the source
// section, or 0 when the command stops; `notDone` is "umbenannt" or "kopiert".
int CheckSourceAndTarget(const std::string& source, const std::string& target, const char* notDone) {
  const SectionFound found = FindSection(source);
  if (MatchList.MatchCount >= 2) {
    run::ReportError(run::kErrSectionNotUnique, source);
    return 0;
  }
  if (HasWildcard(target)) {
    run::ReportError(run::kErrSectionNotUnique, target);
    return 0;
  }
  if (RefuseHeader(target)) return 0;
  const bool targetPresent = FindSection(target).found;
  if (!targetPresent && found.found) return found.first;
  const std::string prefix = "Abschnitt " + Highlit(source) + " nicht " + notDone + ", da ";
  if (run::Options.force) {
    if (!found.found)
      Info(prefix + "nicht gefunden.");
    else
      Info(prefix + Highlit(target) + " bereits vorhanden.");
  } else if (!found.found) {
    run::ReportError(run::kErrSectionMissing, source);
  } else {
    run::ReportError(run::kErrSectionPresent, target);
  }
  return 0;
}

// AGR and AKL: every line of a selected section, its header included, is
// converted; the line end passes through the conversion untouched.
void ConvertSections(bool toUpper) {
  const std::string& sectionParam = run::Token(3);
  const char* const kind = toUpper ? "Gro\xE1schrift" : "Kleinschrift";
  ActionCount = 0;
  if (!SectionFoundOrReported(sectionParam, "Abschnitt: " + Highlit(sectionParam) + " NICHT " + kind + " umgewandelt."))
    return;
  SectionWalk(true, [&](int s) {
    const SectionEntry& section = SectionIndex.Entries[s];
    for (std::int32_t n = section.FirstLine; n <= section.LastLine; ++n) {
      const std::string raw = xText::ReadRawLine(n);
      WriteComposedLine(toUpper ? xConvert::UpperCase(raw) : xConvert::LowerCase(raw));
    }
    Info("Abschnitt: " + Highlit(section.Name) + " in " + kind + " umgewandelt.");
    ++ActionCount;
  });
}

}  // namespace

void AddSection() {
  const std::string& header = run::Token(3);
  const SectionFound found = FindSection(header);
  if (MatchList.MatchCount >= 2 || HasWildcard(header)) {
    run::ReportError(run::kErrSectionNotUnique, header);
    return;
  }
  if (RefuseHeader(header)) return;
  if (found.found) {
    if (run::Options.force)
      Info("Abschnitt " + Highlit(header) + " ist bereits vorhanden");
    else
      run::ReportError(run::kErrSectionPresent, header);
    return;
  }
  Info("Abschnitt: " + Highlit(header) + " eingetragen.");
  if (run::Options.insertAtTop) {
    BeginRewrite();
    WriteNewLine(header);
    WriteNewLine("");
    for (std::int32_t n = 1; n <= xText::LineCount(); ++n) WriteRawLine(n);
    EndRewrite();
  } else {
    BeginAppend();
    WriteNewLine(header);
    EndAppend();
  }
}

void DeleteSections() {
  const std::string& sectionParam = run::Token(3);
  ActionCount = 0;
  if (!SectionFoundOrReported(sectionParam,
                              "Abschnitt: " + Highlit(sectionParam) + " nicht gel\x94scht, da nicht vorhanden."))
    return;
  // A selected section is simply not written: header, body and the blank
  // lines and comments up to the next header go together.
  SectionWalk(true, [](int s) {
    Info("Abschnitt: " + Highlit(SectionIndex.Entries[s].Name) + " gel\x94scht.");
    ++ActionCount;
  });
}

void RenameSection() {
  const std::string& source = run::Token(3);
  const std::string& target = run::Token(4);
  const int s = CheckSourceAndTarget(source, target, "umbenannt");
  if (s == 0) return;
  const std::int32_t headerLine = SectionIndex.Entries[s].FirstLine;
  BeginRewrite();
  for (std::int32_t n = 1; n <= xText::LineCount(); ++n) {
    if (n == headerLine)
      WriteNewLine(target);
    else
      WriteRawLine(n);
  }
  EndRewrite();
  Info("Abschnitt: " + Highlit(source) + " umbenannt in " + Highlit(target) + ".");
}

void CopySection() {
  const std::string& source = run::Token(3);
  const std::string& target = run::Token(4);
  const int s = CheckSourceAndTarget(source, target, "kopiert");
  if (s == 0) return;
  const SectionEntry& section = SectionIndex.Entries[s];
  auto writeCopy = [&] {
    WriteNewLine(target);
    for (std::int32_t n = section.FirstLine + 1; n <= section.LastLine; ++n) WriteRawLine(n);
  };
  if (run::Options.insertAtTop) {
    BeginRewrite();
    writeCopy();
    for (std::int32_t n = 1; n <= xText::LineCount(); ++n) WriteRawLine(n);
    EndRewrite();
  } else {
    // The body is read from the INI file while the copy goes to its end;
    // the text base only reads the lines indexed before the append.
    xText::OpenTextBase();
    BeginAppend();
    writeCopy();
    EndAppend();
    xText::CloseTextBase();
  }
  Info("Abschnitt: " + Highlit(section.Name) + " nach " + Highlit(target) + " kopiert.");
}

void SectionToUpper() { ConvertSections(true); }

void SectionToLower() { ConvertSections(false); }

}  // namespace engine
