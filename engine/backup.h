// The backup copy of an INI file that /S makes before a command changes it.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The backup name of an INI file name: the first "." of its file-name part
// counts; without one ".BAK" is added.
std::string BackupName(std::string_view iniName);

// Asks for the backup of the INI file `ini` before the command and reports
// it. The copy, with the INI file's permission bits, is made only when the
// command's change really replaces the file: a command that leaves the file
// as it was makes no backup. Inside a batch group the backup is of the file
// before the group, made when the group's end replaces the file. The backup replaces what stands at its name, a
// link included; a write-protected backup or one the user may not write is
// refused.
void MakeBackup(const std::string& ini);

// Just before the INI file is replaced by content that differs: the backup
// asked for is made now, of the file as it still is.
void WritePendingBackup();
// The command is over: a backup asked for and not made is dropped.
void DropPendingBackup();

}  // namespace engine
