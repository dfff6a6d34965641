// ZW, ZWX and ZWN: a text appended to the lines that fit a line pattern, or
// with /V put right behind the separator, as when a value joins a list.
#include <string>

#include "engine/commit.h"
#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "engine/linecmds.h"
#include "engine/report.h"
#include "engine/wildcard.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "support/strings.h"
#include "textstore/textbase.h"

namespace engine {

namespace {

// x extended by the text of token 5: at the end, or with /V directly behind
// the first separator (in front of x when it has none).
std::string Extend(const std::string& x) {
  const std::string& extension = run::Token(5);
  if (!run::Options.extendAfterSeparator) return x + extension;
  const std::string& separator = run::Options.separator;
  const std::size_t p = x.find(separator);
  if (p == std::string::npos) return extension + x;
  const std::size_t after = p + separator.size();
  return x.substr(0, after) + extension + x.substr(after);
}

std::string Where(const SectionEntry& section) {
  return WholeFileMode() ? "" : " unter Abschnitt " + Highlit(section.Name);
}

void ReportExtended(const std::string& before, const SectionEntry& section) {
  Info("Zeile: " + Highlit(before) + Where(section) + " mit " + Highlit(run::Token(5)) + " erweitert.");
}

}  // namespace

void ExtendLines() {
  const std::string& sectionParam = run::Token(3);
  const std::string& pattern = run::Token(4);
  ActionCount = 0;
  // A section added under /F comes without a report.
  if (HandleMissingSection(sectionParam, Extend(pattern), false)) return;

  SectionWalk(true, [&](int s) {
    const SectionEntry& section = SectionIndex.Entries[s];
    // A section without a fitting line gets one, made of the pattern itself;
    // it is no action and needs no /F. It goes where ZA would put a line.
    const bool beforeLast = AddsBeforeLastLine(s);
    bool done = false;
    auto addWhenNone = [&] {
      if (done) return;
      const std::string added = Extend(pattern);
      WriteNewLine(added);
      done = true;
      Info("Zeile: " + Highlit(added) + Where(section) + " eingetragen.");
    };
    for (std::int32_t n = section.FirstLine; n <= section.LastLine; ++n) {
      const std::string text = xText::ReadLine(n);
      const bool fits = LineMatches(pattern, text) && BelowActionLimit();
      // In front of a blank last line, unless that line fits and is extended.
      if (n == section.LastLine && beforeLast && !fits) addWhenNone();
      if (fits) {
        WriteNewLine(Extend(text));
        ++ActionCount;
        done = true;
        ReportExtended(text, section);
      } else {
        WriteRawLine(n);
      }
      if (n == section.LastLine) addWhenNone();
    }
  });
}

void ExtendLinesIf(ExtendWhen when) {
  const std::string& sectionParam = run::Token(3);
  const std::string& pattern = run::Token(4);
  const std::string& search = run::Token(6);
  ActionCount = 0;
  if (!SectionFoundOrReported(sectionParam, "Abschnitt: " + Highlit(sectionParam) + " ist nicht vorhanden."))
    return;

  SectionWalk(true, [&](int s) {
    const SectionEntry& section = SectionIndex.Entries[s];
    bool found = false;
    TreatFittingLines(s, pattern, true, [&](std::int32_t n, const std::string& text) {
      // A fitting line is an action whether or not the search text lets it
      // be extended. An empty search text occurs nowhere.
      found = true;
      ++ActionCount;
      const bool contains = xConvert::CountText(search, text) > 0;
      if (contains == (when == ExtendWhen::kHoldsSearch)) {
        WriteNewLine(Extend(text));
        ReportExtended(text, section);
      } else {
        WriteRawLine(n);
      }
    });
    if (!found) ReportLineNotFound(pattern);
  });
}

}  // namespace engine
