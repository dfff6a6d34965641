// The checks, the new version and the commit of an AX or ZX target.
#include "engine/exporttarget.h"

#include "engine/inidoc.h"
#include "engine/report.h"
#include "run/messages.h"
#include "run/outfile.h"
#include "run/runstate.h"
#include "support/strings.h"

namespace engine {

namespace {

// The line end to write before appending to an existing target whose last
// line lacks one: the target's own line end, LF when it has none. Empty when
// nothing is needed.
std::string LineEndMissingAt(const std::string& name) {
  if (!LastLineLacksLineEnd(name)) return "";
  xDos::InFile in(name);
  char buf[4096];
  bool previousCr = false;
  for (std::size_t got; (got = in.Read(buf, sizeof buf)) > 0;) {
    for (std::size_t i = 0; i < got; ++i) {
      if (buf[i] == '\n') return previousCr ? "\r\n" : "\n";
      previousCr = buf[i] == '\r';
    }
  }
  return "\n";
}

// Starts the new version of an export target: with /A and an existing
// target its bytes come first. The target is refused (run-time error 5) when
// it is write-protected or the user may not write it.
void BeginTargetVersion(const std::string& target, bool appendToOld) {
  xDos::ReplaceRules rules;
  rules.refuseReadOnly = true;
  run::OutCreateVersion(target, rules);
  if (appendToOld && xDos::FileExists(target)) StartWithOldBytes(target);
}

}  // namespace

void StandardOutputData::Write(std::string_view lines) {
  for (std::size_t lf; (lf = lines.find('\n')) != std::string_view::npos; lines.remove_prefix(lf + 1)) {
    pending_ += lines.substr(0, lf > 0 && lines[lf - 1] == '\r' ? lf - 1 : lf);
    pending_ += '\n';
  }
  pending_ += lines;
  if (pending_.size() >= 64 * 1024) Flush();
}

void StandardOutputData::Flush() {
  xDos::WriteStandardOutput(pending_);
  pending_.clear();
}

bool ExportTarget::Check(const std::string& sectionParam, const std::string& fileParam) {
  const run::RunOptions& options = run::Options;
  if (fileParam.empty() || fileParam[0] != '@') {
    run::ReportError(run::kErrNoFileAssigned, fileParam);
    return false;
  }
  name_ = fileParam.substr(1);
  if (!SectionFoundOrReported(sectionParam, "Abschnitt: " + Highlit(sectionParam) + " fehlt, Datei: " +
                                                Highlit(name_) + " nicht erstellt."))
    return false;
  toStandardOutput_ = IsStandardStream(name_);
  exists_ = !toStandardOutput_ && xDos::FileExists(name_);
  if (exists_ && !options.force && !options.overwriteTarget && !options.appendTarget) {
    run::ReportError(run::kErrText, "Datei: " + name_ + " existiert bereits.", run::error::kTargetExists);
    return false;
  }
  return true;
}

void ExportTarget::Begin() {
  if (toStandardOutput_) return;
  lock_ = LockForChange(name_);
  const bool append = exists_ && run::Options.appendTarget;
  closing_ = append ? LineEndMissingAt(name_) : std::string();
  BeginTargetVersion(name_, append);
}

void ExportTarget::Write(std::string_view raw) {
  if (toStandardOutput_) {
    data_.Write(raw);
    return;
  }
  CloseOldLastLine();
  run::OutWrite(raw);
}

void ExportTarget::CloseOldLastLine() {
  if (closing_.empty()) return;
  run::OutWrite(closing_);
  closing_.clear();
}

void ExportTarget::Finish() {
  if (toStandardOutput_)
    data_.Flush();
  else
    CommitTemp();
}

}  // namespace engine
