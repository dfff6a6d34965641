// The /S backup of an INI file.
#include "engine/backup.h"

#include <string>

#include "engine/group.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "support/dos.h"
#include "support/strings.h"

namespace engine {

std::string BackupName(std::string_view iniName) {
  const std::size_t sep = iniName.find_last_of("/\\");
  const std::size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
  // The leading dot of a hidden file is part of its name: otherwise every
  // dot-file of a directory would share the one backup ".BAK".
  const std::size_t from = nameStart < iniName.size() && iniName[nameStart] == '.' ? nameStart + 1 : nameStart;
  const std::size_t dot = iniName.find('.', from);
  if (dot == std::string_view::npos) return std::string(iniName) + ".BAK";
  return std::string(iniName.substr(0, dot + 1)) + "BAK";
}

namespace {

// A new file takes the name, so a link or somebody's file there is never
// written through; the run's diff does not show backups.
xDos::ReplaceRules BackupRules(const std::string& ini) {
  xDos::ReplaceRules rules;
  rules.followLinks = false;
  rules.refuseReadOnly = true;
  rules.metadataFrom = ini;
  rules.shownInDiff = false;
  return rules;
}

// Outside a group: the INI file whose backup the command asked for.
std::string pendingIni;

}  // namespace

void MakeBackup(const std::string& ini) {
  const std::string backup = BackupName(ini);
  if (InGroup())
    BackUpInGroup(backup, BackupRules(ini));
  else
    pendingIni = ini;
  run::ShowInfo("Sicherheitskopie $" + xConvert::UpperCase(backup) + "% erstellt.");
}

void WritePendingBackup() {
  if (pendingIni.empty()) return;
  const std::string ini = pendingIni;
  pendingIni.clear();
  xDos::CopyFile(ini, BackupName(ini), BackupRules(ini));
}

void DropPendingBackup() { pendingIni.clear(); }

}  // namespace engine
