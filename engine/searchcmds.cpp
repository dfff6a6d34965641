// SE and SX: a text replaced in every line of the selected sections, headers
// included. SE finds it in any case, SX only where the line holds it in capitals.
#include <string>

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

  // /M counts changed lines and is tested before each change only.
  SectionWalk(false, [&](int s) {
    const SectionEntry& section = SectionIndex.Entries[s];
    for (std::int32_t n = section.FirstLine; n <= section.LastLine; ++n) {
      const std::string before = xText::ReadLine(n);
      // A line is a hit exactly when the replacement finds something in it.
      std::string after = before;
      const int count = exact ? xConvert::ReplaceTextExact(after, std::string::npos, search, replacement, 0)
                              : xConvert::ReplaceText(after, std::string::npos, search, replacement, 0);
      if (count == 0 || !BelowActionLimit()) {
        WriteRawLine(n);
        continue;
      }
      Info("In Abschnitt $" + section.Name + "% ; $" + search + "% mit $" + replacement + "% ersetzt");
      Info("Zeile vorher :" + before);
      Info("Zeile nachher:" + after);
      WriteNewLine(after);
      ++ActionCount;
    }
  });

  if (ActionCount > 0) return;
  ErrorOrInfo("Suchtext: " + search + " in Abschnitt " + sectionParam + " nicht gefunden");
}

}  // namespace engine
