// Command recognition with the per-command options, and ExecuteCommand.
#include "driver/commands.h"

#include "driver/options.h"
#include "engine/commandtable.h"
#include "engine/backup.h"
#include "engine/commit.h"
#include "engine/group.h"
#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "platform/process.h"
#include "run/envrefs.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "screen/screen.h"
#include "support/dos.h"
#include "support/log.h"
#include "support/strings.h"
#include "textstore/textbase.h"

namespace driver {

const engine::CommandEntry* ParseCommand() {
  run::State.firstOptionToken = 1;
  run::State.fileMode = run::kOneIniFile;
  run::State.forceOverride = false;

  const std::string& t1 = run::Token(1);
  if ((!t1.empty() && t1[0] == '@') || xConvert::CountChar(t1, '@') == 2) {
    run::State.fileMode = run::kIniList;
    run::State.firstOptionToken = 2;
  }

  const engine::CommandEntry* command = engine::FindCommand(xConvert::UpperCase(run::Token(2)));
  if (command) run::State.firstOptionToken = command->firstOptionToken;

  run::Options.maxActions = 0;
  ScanOptions(Scan::kCommand, run::State.firstOptionToken);

  // A pseudo-command in token 1 replaces any command of token 2.
  if (const engine::CommandEntry* p = engine::FindPseudoCommand(xConvert::UpperCase(t1), engine::Place::kPseudo))
    command = p;

  run::Options.maxActions = run::ActionLimit(run::Options.maxActions);

  for (int i = run::State.firstOptionToken; i <= run::kTokenCount; ++i) {
    std::string& token = run::Tokens[static_cast<std::size_t>(i)];
    if (xConvert::CountChar(token, '%') >= 2) run::ExpandEnvironmentRefs(token, xConvert::kMaxStr);
  }

  if (command == nullptr) {
    run::ReportError(run::kErrText, "Orginal Aufrufparameter : " + run::LastCallLine);
    run::ReportError(run::kErrText, "Kein g\x81" "ltiges Kommando angegeben \"" + run::Token(2) + "\"");
  }
  return command;
}

void ExecuteCommand(const engine::CommandEntry* entry) {
  if (xLog::logEnabled) xLog::xAddLog(run::LastCallLine);

  // Pseudo-commands need no INI file: none of the checks below apply.
  if (entry && entry->place != engine::Place::kCommand) {
    entry->handler();
    return;
  }

  const std::string& ini = run::Token(1);
  if (!xDos::FileExists(ini)) {
    run::ReportError(run::kErrIniFileMissing, ini);
    return;
  }
  // A FIFO would hang the run, a device or directory is no text to edit.
  if (!xDos::IsRegularFile(ini)) {
    run::ReportError(run::kErrText, "Datei: " + ini + " ist keine regul\x84re Datei.", run::error::kNotRegular);
    return;
  }
  if (xDos::FileAttributes(ini) & xDos::kReadOnly) {
    run::ReportError(run::kErrText, "Datei: " + ini + " ist Schreibgesch\x81tzt.", run::error::kReadOnly);
    return;
  }
  run::BeginFileStatus(ini);
  if (!(run::FreeSpace > 512000)) {
    run::ReportError(run::kErrText, "Nicht gen\x81gend freier Speicherplatz auf Datentr\x84ger.", run::error::kNoSpace);
    return;
  }
  // Held from before the file is read until its new version is in place, so
  // runs side by side take turns and no change is lost. A batch group holds
  // the lock of its file from its first line to its replace.
  xDos::FileLock lock;
  const bool groupHoldsLock = engine::InGroup() && engine::GroupFile() == ini;
  // A change's records wait until its new version is in place, as a group's
  // do: a run that ends at a failed replace logs no change it did not make.
  const bool holdRecords = entry && entry->changesFile && !groupHoldsLock;
  if (holdRecords) {
    lock = engine::LockForChange(ini);
    xLog::HoldRecords();
  }
  engine::LoadIniDocument(ini);
  if (run::Options.backup && entry && entry->backup) engine::MakeBackup(ini);
  if (entry) entry->handler();
  engine::DropPendingBackup();
  xText::ReleaseTextIndex();
  if (holdRecords) xLog::WriteHeldRecords();
}

}  // namespace driver
