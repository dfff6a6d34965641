// The export commands: ZX copies the fitting lines into a target file, ZXE
// turns them into variables of the environment block. Neither changes the
// INI file.
#include <cstdint>
#include <string>

#include "engine/commit.h"
#include "engine/envblock.h"
#include "engine/exporttarget.h"
#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "engine/linecmds.h"
#include "engine/report.h"
#include "engine/wildcard.h"
#include "run/messages.h"
#include "run/outfile.h"
#include "run/runstate.h"
#include "support/dos.h"
#include "support/strings.h"
#include "textstore/textbase.h"

namespace engine {

namespace {

// Hands every line of the selected sections that fits the pattern to take,
// in file order, while the /M limit allows; there is no test per section.
void ForEachFittingLine(const std::string& pattern, const std::function<void(std::int32_t)>& take) {
  for (int k = 1; k <= MatchList.MatchCount; ++k) {
    const SectionEntry& section = SectionIndex.Entries[MatchList.Entries[k]];
    for (std::int32_t n = section.FirstLine; n <= section.LastLine; ++n) {
      if (!LineMatches(pattern, xText::ReadLine(n)) || !BelowActionLimit()) continue;
      ++ActionCount;
      take(n);
    }
  }
}

void ReportNothingExported(const std::string& pattern, const std::string& sectionParam) {
  ErrorOrInfo("Keine Zeilen (" + Highlit(pattern) + ") unter Abschnitt " + Highlit(sectionParam) + " gefunden.",
              run::error::kLineMissing);
}

void ReportExported(const std::string& pattern, const std::string& sectionParam, const std::string& target) {
  if (ActionCount >= 1)
    Info(Highlit(std::to_string(ActionCount)) + " Zeilen (" + Highlit(pattern) + ") unter Abschnitt " +
         Highlit(sectionParam) + " in Datei " + Highlit(target) + " exportiert.");
  else
    ReportNothingExported(pattern, sectionParam);
}

}  // namespace

void ExportLinesToFile() {
  const std::string& sectionParam = run::Token(3);
  const std::string& pattern = run::Token(4);
  ExportTarget target;
  if (!target.Check(sectionParam, run::Token(5))) return;
  // Only a line that is exported closes the old last line.
  target.Begin();
  xText::OpenTextBase();
  ActionCount = 0;
  ForEachFittingLine(pattern, [&target](std::int32_t n) { target.Write(xText::ReadRawLine(n)); });
  xText::CloseTextBase();
  target.Finish();
  ReportExported(pattern, sectionParam, target.Name());
}

void ExportLinesToEnvironment() {
  const std::string& sectionParam = run::Token(3);
  const std::string& pattern = run::Token(4);
  if (!SectionFoundOrReported(sectionParam, "Abschnitt: " + Highlit(sectionParam) + " fehlt !")) return;
  xText::OpenTextBase();
  ActionCount = 0;
  // A line counts as soon as it fits, also when the space tests refuse it;
  // only a store that fails after the tests passed takes it back.
  ForEachFittingLine(pattern, [](std::int32_t n) {
    if (SetVariableFromLine(xText::ReadLine(n)) == VariableOutcome::kStoreFailed) --ActionCount;
  });
  xText::CloseTextBase();

  if (ActionCount >= 1)
    Info(Highlit(std::to_string(ActionCount)) + " Zeilen (" + Highlit(pattern) + ") unter Abschnitt " +
         Highlit(sectionParam) + " in Enviroment exportiert.");
  else
    ReportNothingExported(pattern, sectionParam);
}

VariableOutcome SetVariableFromLine(const std::string& line) {
  // A zero byte ends a string of the block: the rest would become a variable of its own.
  if (line.find('\0') != std::string::npos) {
    std::string shown = line.substr(0, line.find('\0'));
    run::ReportError(run::kErrText, "Zeile mit Nullbyte nicht exportiert: " + shown + "\\0...");
    return VariableOutcome::kNotStored;
  }
  // The block is read anew for every line and written only when it changed,
  // all under its lock, so that runs side by side lose no variable.
  const xDos::FileLock lock = LockForChange(MasterEnvironmentFile());
  std::string block = LoadMasterEnvironment();
  const VariableOutcome outcome = SetVariableInBlock(block, line);
  if (outcome == VariableOutcome::kStored) SaveMasterEnvironment(block);
  return outcome;
}

VariableOutcome SetVariableInBlock(std::string& block, const std::string& line) {
  const run::RunOptions& options = run::Options;
  const EnvironmentInfo info = GetMasterEnvironmentInfo(block);

  std::string name, value = line;
  const std::size_t p = line.find(options.separator);
  if (p != std::string::npos) {
    name = xConvert::TrimBoth(line.substr(0, p));
    value = line.substr(p + options.separator.size());
    value.erase(0, value.find_first_not_of(' '));   // trailing blanks stay
  }

  if (!options.quiet && !options.quietPlus)
    run::ShowInfo("Environment: Segment=" + xConvert::HexText(info.segment) +
                     " Size=" + std::to_string(info.size) + " Used=" + std::to_string(info.used) +
                     " Free=" + std::to_string(info.free));

  const std::int32_t need = EnvironmentNeed(name, value, BlockValue(block, name));
  const std::int64_t size = info.size, used = info.used, free = info.free;
  // The room a variable takes is counted as the store counts it (its "=",
  // the zero bytes behind it), so that no line passes the test and is then
  // not stored. A line without a name is never stored.
  const bool noRoom = name.empty() ? used + need > size : BlockSizeToStore(block, name, value) > block.size();
  if (noRoom) {
    ErrorOrInfo("Kein Platz mehr im Enviroment !");
    return VariableOutcome::kNotStored;
  }
  if (free + need < size / 10) run::ShowInfo("Wenig Platz im Enviroment !");
  if (free + need < size / 20) {
    ErrorOrInfo("Fehler beim Zugriff auf das Enviroment !");
    return VariableOutcome::kNotStored;
  }
  if (name.empty()) return VariableOutcome::kNotStored;
  if (!SetMasterVariable(block, name, value)) {
    ErrorOrInfo("Kein Platz mehr im Enviroment !");
    return VariableOutcome::kStoreFailed;
  }
  return VariableOutcome::kStored;
}

}  // namespace engine
