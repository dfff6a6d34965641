// SE and SX: a text replaced in every line of the selected sections, headers
// included. SE finds it in any case, SX only where the line holds it in capitals.
#include <string>
#include <string_view>

#include "engine/commit.h"
#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "engine/linecmds.h"
#include "engine/report.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "support/strings.h"
#include "textstore/textbase.h"

namespace engine {

void SearchReplace(bool exact) {
  const std::string& sectionParam = run::Token(3);
  const std::string& replacement = run::Token(5);
  if (!SectionFoundOrReported(sectionParam)) return;
  ActionCount = 0;
  const std::string search = xConvert::UpperCase(run::Token(4));
  xConvert::LineReplacer replacer(search, replacement, exact);
  std::string before;  // buffers kept from line to line
  std::string after;
  std::string message;
  // A report is built only when something shows or logs it.
  const auto report = [&](std::string_view label, std::string_view line) {
    if (!run::InfoWanted()) return;
    message.assign(label);
    message += line;
    Info(message);
  };

  // /M counts changed lines and is tested before each change only.
  SectionWalk(false, [&](int s) {
    const SectionEntry& section = SectionIndex.Entries[s];
    const std::string heading =
        "In Abschnitt $" + section.Name + "% ; $" + search + "% mit $" + replacement + "% ersetzt";
    for (std::int32_t n = section.FirstLine; n <= section.LastLine; ++n) {
      if (!BelowActionLimit()) {   // no change is left: the rest goes as it is
        WriteRawLines(n, section.LastLine);
        return;
      }
      xText::ReadLine(n, before);
      // A line is a hit exactly when the replacement finds something in it.
      if (replacer.Replace(before, after) == 0) {
        WriteRawLine(n);
        continue;
      }
      if (run::InfoWanted()) Info(heading);
      report("Zeile vorher :", before);
      report("Zeile nachher:", after);
      WriteNewLine(after);
      ++ActionCount;
    }
  });

  if (ActionCount > 0) return;
  ErrorOrInfo("Suchtext: " + search + " in Abschnitt " + sectionParam + " nicht gefunden");
}

}  // namespace engine
