// The commands' reports.
#include "engine/report.h"

#include "engine/inidoc.h"
#include "run/messages.h"

namespace engine {

std::string Highlit(std::string_view text) {
  std::string marked = "$";
  marked += text;
  marked += '%';
  return marked;
}

void Info(std::string_view text) { run::ShowInfo(text); }

void ErrorOrInfo(const std::string& text, int number) {
  if (run::Options.force)
    Info(text);
  else
    run::ReportError(run::kErrText, text, number);
}

bool SectionFoundOrReported(const std::string& sectionParam, const std::string& forcedInfo) {
  if (FindSection(sectionParam).found) return true;
  if (!run::Options.force)
    run::ReportError(run::kErrSectionMissing, sectionParam);
  else if (!forcedInfo.empty())
    Info(forcedInfo);
  return false;
}

}  // namespace engine
