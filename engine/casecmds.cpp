// ZGG, ZKK, ZGI, ZIG, ZKI, ZIK, ZGK and ZKG: the lines that fit a line pattern
// in capitals or small letters, whole or separately around the separator.
#include <string>
#include <string_view>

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

std::string ConvertPart(LetterCase how, std::string_view part) {
  if (how == LetterCase::kCapitals) return xConvert::UpperCase(part);
  if (how == LetterCase::kSmall) return xConvert::LowerCase(part);
  return std::string(part);
}

// Each part is converted on its own, so the UTF-8 test of the case routines
// looks only at the bytes that part holds.
std::string ConvertedText(CaseMode mode, const std::string& text) {
  if (mode.key == mode.value) return ConvertPart(mode.key, text);
  const std::string& separator = run::Options.separator;
  const std::size_t p = text.find(separator);
  if (p == std::string::npos) return text;
  const std::string_view all(text);
  return ConvertPart(mode.key, all.substr(0, p)) + separator +
         ConvertPart(mode.value, all.substr(p + separator.size()));
}

std::string LineEndOf(const std::string& raw) {
  if (raw.ends_with("\r\n")) return "\r\n";
  if (raw.ends_with('\n')) return "\n";
  return "";
}

}  // namespace

void ConvertLineCase(CaseMode mode) {
  const std::string& sectionParam = run::Token(3);
  const std::string& pattern = run::Token(4);
  if (!SectionFoundOrReported(sectionParam)) return;
  ActionCount = 0;
  const bool wholeFile = WholeFileMode();
  const bool capitals = mode.key == LetterCase::kCapitals;
  const char* const done = capitals ? " in Gro\xE1schrift umgewandelt." : " in Kleinschrift umgewandelt.";
  // The messages name the mode by the letters of the command.
  const std::string code{static_cast<char>(mode.key), static_cast<char>(mode.value)};

  SectionWalk(true, [&](int s) {
    const SectionEntry& section = SectionIndex.Entries[s];
    TreatFittingLines(s, pattern, true, [&](std::int32_t n, const std::string& text) {
      ++ActionCount;
      const std::string converted = ConvertedText(mode, text);
      // The line keeps its own line end.
      WriteComposedLine(converted + LineEndOf(xText::ReadRawLine(n)));
      if (mode.key == LetterCase::kUnchanged) return;
      if (wholeFile)
        Info("Zeile: " + Highlit(converted) + done + " (" + code + ")");
      else if (capitals)
        Info("Zeile: " + Highlit(converted) + " unter Abschnitt " + Highlit(section.Name) + done + "(" + code + ")");
      else
        Info("Zeile: " + Highlit(converted) + " unter Abschnitt " + Highlit(section.Name) + done + " (" + code + ")");
    });
  });

  if (ActionCount > 0) return;
  const std::string named = "Zeile: " + Highlit(pattern) + " unter Abschnitt " + Highlit(sectionParam) + " nicht gefunden.";
  // Under /F the section is named also in whole-file mode.
  ErrorOrInfo(wholeFile && !run::Options.force ? "Zeile: " + Highlit(pattern) + " nicht gefunden." : named,
              run::error::kLineMissing);
}

}  // namespace engine
