// The checks, the new version and the commit of an AX or ZX target.
#include "engine/exporttarget.h"

#include "engine/inidoc.h"
#include "run/messages.h"
#include "run/outfile.h"
#include "run/runstate.h"
#include "support/strings.h"

namespace engine {

namespace {

std::string Highlit(const std::string& text) { return "$" + text + "%"; }

}  // namespace

// Sets name_, toStandardOutput_ and exists_, which the other methods rely on, so it must return
// true before Begin is called.
bool ExportTarget::Check(const std::string& sectionParam, const std::string& fileParam) {
  const driver::RunOptions& options = driver::Options;
  if (fileParam.empty() || fileParam[0] != '@') {
    driver::ReportError(driver::kErrNoFileAssigned, fileParam);
    return false;
  }
  name_ = fileParam.substr(1);
  if (!FindSection(sectionParam).found) {
    if (options.force)
      driver::ShowInfo(xConvert::Cut255("Abschnitt: " + Highlit(sectionParam) + " fehlt, Datei: " + Highlit(name_) +
                                        " nicht erstellt."));
    else
      driver::ReportError(driver::kErrSectionMissing, sectionParam);
    return false;
  }
  toStandardOutput_ = IsStandardStream(name_);
  // For "@-" the disk is not asked, so exists_ stays false and the refusal below cannot apply.
  exists_ = !toStandardOutput_ && xDos::FileExists(name_);
  if (exists_ && !options.force && !options.overwriteTarget && !options.appendTarget) {
    driver::ReportError(driver::kErrText, xConvert::Cut255("Datei: " + name_ + " existiert bereits."),
                        driver::error::kTargetExists);
    return false;
  }
  return true;
}

void ExportTarget::Begin() {
  if (toStandardOutput_) return;
  // The lock is a member, so it outlasts Begin and still covers the commit in Finish.
  lock_ = LockForChange(name_);
  // Appending wins when /F is set as well; with no old file, /A starts an empty version.
  const bool append = exists_ && driver::Options.appendTarget;
  closing_ = append ? LineEndMissingAt(name_) : std::string();
  BeginTargetVersion(name_, append);
}

void ExportTarget::Write(std::string_view raw) {
  if (toStandardOutput_) {
    data_.Write(raw);
    return;
  }
  CloseOldLastLine();
  driver::OutWrite(raw);
}

void ExportTarget::CloseOldLastLine() {
  // Also empty for standard output, where Begin returns before setting it, so a direct call writes
  // nothing there.
  if (closing_.empty()) return;
  driver::OutWrite(closing_);
  // Clearing makes the line end go out once, before the first line only.
  closing_.clear();
}

void ExportTarget::Finish() {
  if (toStandardOutput_)
    data_.Flush();
  else
    CommitTemp();
}

}  // namespace engine
