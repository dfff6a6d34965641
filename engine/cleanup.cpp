// XX: blank lines leave every section, and each section ends with exactly one
// empty line.
#include <cstdint>
#include <string>

#include "engine/commit.h"
#include "engine/group.h"
#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "engine/report.h"
#include "support/strings.h"
#include "textstore/textbase.h"

namespace engine {

namespace {

// Only the blank (32) counts; a line holding a TAB is kept.
bool IsBlankLine(const std::string& text) { return xConvert::TrimBoth(text).empty(); }

}  // namespace

void RemoveBlankLines() {
  const std::string& ini = IniName();
  if (SectionIndex.Count == 0) {
    ErrorOrInfo("Datei: " + ini + " hat keine Abschnitte");
    return;
  }

  BeginRewrite();
  std::int32_t next = 1;   // first line not yet written
  for (int s = 1; s <= SectionIndex.Count; ++s) {
    const SectionEntry& section = SectionIndex.Entries[s];
    WriteRawLines(next, section.FirstLine - 1);
    for (std::int32_t n = section.FirstLine; n <= section.LastLine; ++n)
      if (!IsBlankLine(xText::ReadLine(n))) WriteRawLine(n);
    WriteNewLine("");
    next = section.LastLine + 1;
  }
  // Lines behind the last indexed section when the table ran full.
  WriteRawLines(next, xText::LineCount());
  EndRewrite();

  Info("Unn\x94tige Leerzeilen wurden aus Datei " + Highlit(ini) + " entfernt.");
}

}  // namespace engine
