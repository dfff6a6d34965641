// Command recognition with the per-command options, and ExecuteCommand.
#include "driver/commands.h"

#include "driver/options.h"
#include "engine/commandtable.h"
#include "engine/commit.h"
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

void ParseCommand() {
  State.commandCode = 0;
  State.firstOptionToken = 1;
  State.fileMode = kOneIniFile;
  State.forceOverride = false;

  const std::string& t1 = Token(1);
  if ((!t1.empty() && t1[0] == '@') || xConvert::CountChar(t1, '@') == 2) {
    State.fileMode = kIniList;
    State.firstOptionToken = 2;
  }

  if (const engine::CommandEntry* c = engine::FindCommand(xConvert::UpperCase(Token(2)))) {
    State.commandCode = c->code;
    State.firstOptionToken = c->firstOptionToken;
  }

  Options.maxActions = 0;
  ScanOptions(Scan::kCommand, State.firstOptionToken);

  // A pseudo-command in token 1 replaces any command of token 2.
  if (const engine::CommandEntry* p = engine::FindPseudoCommand(xConvert::UpperCase(t1), engine::Place::kPseudo))
    State.commandCode = p->code;

  Options.maxActions = ActionLimit(Options.maxActions);

  for (int i = State.firstOptionToken; i <= kTokenCount; ++i) {
    std::string& token = Tokens[static_cast<std::size_t>(i)];
    if (xConvert::CountChar(token, '%') >= 2) ExpandEnvironmentRefs(token, xConvert::kMaxStr);
  }

  if (State.commandCode == 0) {
    ReportError(kErrText, "Orginal Aufrufparameter : " + LastCallLine);
    ReportError(kErrText, "Kein g\x81" "ltiges Kommando angegeben \"" + Token(2) + "\"");
  }
}

void ExecuteCommand() {
  if (xLog::logEnabled) xLog::xAddLog(LastCallLine);

  // Pseudo-commands need no INI file: none of the checks below apply.
  const engine::CommandEntry* entry = engine::FindCommandByCode(State.commandCode);
  if (entry && entry->place != engine::Place::kCommand) {
    entry->handler();
    return;
  }

  const std::string& ini = Token(1);
  if (!xDos::FileExists(ini)) {
    ReportError(kErrFileMissing, ini, error::kIniFileMissing);
    return;
  }
  // A FIFO would hang the run, a device or directory is no text to edit.
  if (!xDos::IsRegularFile(ini)) {
    ReportError(kErrText, "Datei: " + ini + " ist keine regul\x84re Datei.", error::kNotRegular);
    return;
  }
  if (xDos::FileAttributes(ini) & xDos::kReadOnly) {
    ReportError(kErrText, "Datei: " + ini + " ist Schreibgesch\x81tzt.", error::kReadOnly);
    return;
  }
  BeginFileStatus(ini);
  if (!(FreeSpace > 512000)) {
    ReportError(kErrText, "Nicht gen\x81gend freier Speicherplatz auf Datentr\x84ger.", error::kNoSpace);
    return;
  }
  // Held from before the file is read until its new version is in place, so
  // runs side by side take turns and no change is lost. A batch group holds
  // the lock of its file from its first line to its replace.
  xDos::FileLock lock;
  const bool groupHoldsLock = engine::InGroup() && engine::GroupFile() == ini;
  if (entry && entry->changesFile && !groupHoldsLock) lock = engine::LockForChange(ini);
  engine::LoadIniDocument();
  if (Options.backup && entry && entry->backup) engine::MakeBackup();
  if (entry) entry->handler();
  xText::ReleaseTextIndex();
}

}  // namespace driver
