// ZSL and ZSE: a text removed from, or replaced in, the lines that fit a line
// pattern; the text is found regardless of case.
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

void ReplaceInLines(const std::string& replacement) {
  const std::string& sectionParam = run::Token(3);
  const std::string& pattern = run::Token(4);
  const std::string& search = run::Token(5);
  const bool removing = replacement.empty();
  const std::string word = removing ? "ZSL" : "ZSE";
  ActionCount = 0;
  bool replaced = false;
  if (!SectionFoundOrReported(sectionParam)) return;
  const bool wholeFile = WholeFileMode();
  // Replacements per line; 0 means all. Without /M the limit is 255.
  const int perLine = static_cast<int>(run::Options.maxActions % 256);

  // Lines are counted against /M, not replacements, and a section once
  // entered is treated to its end.
  SectionWalk(true, [&](int s) {
    const SectionEntry& section = SectionIndex.Entries[s];
    TreatFittingLines(s, pattern, false, [&](std::int32_t n, const std::string& text) {
      ++ActionCount;
      std::string changed = text;
      // The count reported is the number of replacements made, which the
      // per-line limit may hold below the number of occurrences.
      const int count = xConvert::ReplaceText(changed, std::string::npos, search, replacement, perLine);
      if (count == 0) {
        WriteRawLine(n);
        return;
      }
      WriteNewLine(changed);
      replaced = true;
      const std::string what = removing ? Highlit(search + " " + std::to_string(count) + "x") + " aus Zeile: "
                                        : Highlit(search + " gegen " + replacement + " " + std::to_string(count) + "x") +
                                              " in Zeile: ";
      const std::string verb = removing ? "gel\x94scht." : "getauscht.";
      if (wholeFile)
        Info(what + Highlit(text) + "  " + verb);
      else
        Info(what + Highlit(text) + " unter Abschnitt " + Highlit(section.Name) + " " + verb);
    });
  });

  const std::string where = wholeFile ? "" : " unter Abschnitt " + Highlit(sectionParam);
  if (!replaced && !run::Options.force)
    run::ReportError(run::kErrText,
                     word + " " + Highlit(search) + " in Zeile: " + Highlit(pattern) + where + " nicht gefunden.");
  if (ActionCount == 0) {
    run::SetErrorNumber(run::error::kLineMissing);
    ErrorOrInfo(word + ": Zeile: " + Highlit(pattern) + where + " nicht gefunden.", run::error::kLineMissing);
  }
}

}  // namespace engine
