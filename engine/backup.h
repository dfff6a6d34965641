// The backup copy of an INI file that /S makes before a command changes it.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The backup name of an INI file name: the first "." of its file-name part
// counts; without one ".BAK" is added.
std::string BackupName(std::string_view iniName);

// Copies the INI file `ini` to its backup name with its permission bits and
// reports it. The backup replaces what stands at its name, a link included;
// a write-protected backup or one the user may not write is refused.
void MakeBackup(const std::string& ini);

}  // namespace engine
