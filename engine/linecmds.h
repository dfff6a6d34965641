// The shared rewrite loop of the line commands and the action counter that
// /M limits. The commands themselves are declared in engine/handlers.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/commit.h"   // WriteRawLine, WriteNewLine for the section treatments

namespace engine {

// Actions (deleted, changed, converted ... lines) of the current command;
// each counting command sets it to 0 before its work.
extern std::int32_t ActionCount;

// True while ActionCount is below the /M limit.
bool BelowActionLimit();

// Rewrites the INI file section by section into the temporary file and
// commits it. Lines outside any indexed section, and sections that are not in
// MatchList, are copied unchanged. A selected section is handed to
// treatSection, which must write all of its lines FirstLine..LastLine (changed
// or not, with WriteRawLine / WriteNewLine). With limitPerSection a selected
// section is only entered while ActionCount is below the limit; otherwise it
// is copied unchanged.
void SectionWalk(bool limitPerSection, const std::function<void(int section)>& treatSection);

// The lines of section s for a line command: each line that fits the line
// pattern (with limitEachLine only while /M allows) is handed to treat, which
// writes it, changed or not; every other line is copied unchanged.
void TreatFittingLines(int s, const std::string& linePattern, bool limitEachLine,
                       const std::function<void(std::int32_t n, const std::string& text)>& treat);

// Where ZA and ZW put a line added at a section's end: in front of the
// section's last line when that line is blank (the blank line before the next
// header, or the empty rest after the file's final line end), else behind it,
// so that no key or continuation line is split from its section's text.
bool AddsBeforeLastLine(int section);

// The start of ZE and ZW when the section parameter finds no section: an
// error, or under /F the section added at the end of the file with `line` as
// its only line, each addition announced when `announce`. True when the
// section was missing, which ends the command.
bool HandleMissingSection(const std::string& sectionParam, const std::string& line, bool announce);

// The not-found report of a line pattern: error number 42 first, then the
// text with the section parameter (without it in whole-file mode) as an error,
// or under /F as information only.
void ReportLineNotFound(const std::string& linePattern);

}  // namespace engine
