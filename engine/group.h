// A batch group's working copy: between BeginGroup and EndGroup the commands
// on one INI file change a copy of it (in memory while it is small enough,
// in a work file beyond), the file's lock is held, and the log holds back
// its records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/dos.h"

namespace engine {

// EndGroup replaces the file once with the working copy, then puts the
// group's backup in place and writes the records; a run that ends before
// leaves the file and its backup as the group found them and records nothing
// of the group. AbandonGroup drops the working copy and the backup without a
// commit (the run unwinds).
void BeginGroup(const std::string& ini);
void EndGroup();
void AbandonGroup();
bool InGroup();
const std::string& GroupFile();
// The /S backup inside a group: made once per group, from the file as it
// stands on disk before the group, and put in place only after the group's
// new version, so it always holds a state the file had.
void BackUpInGroup(const std::string& backup, const xDos::ReplaceRules& rules);
// Sets the text base on the INI file `ini` of the present command: the
// group's working copy once a command of the group changed it, else the
// file itself. From here to the commit, IniName() is that name.
void UseIniAsText(const std::string& ini);
const std::string& IniName();
// A group's working copy is held in memory up to this many bytes and goes to
// a work file beyond; SetGroupMemoryLimit changes the bound (tests).
constexpr std::uint64_t kGroupMemoryDefault = 32 * 1024 * 1024;
void SetGroupMemoryLimit(std::uint64_t bytes);

// The present content of the INI file of the command: a view of a batch
// group's state in memory, or else the file that holds it.
struct IniContent {
  bool inMemory = false;
  std::string_view bytes;
  std::string file;

  bool LastLineLacksLineEnd() const;
  // Starts the new version with all of these bytes.
  void CopyAll() const;
};
IniContent CurrentIni();

// Starts the new content of the INI file of the command: inside a group the next
// state of the working copy, in memory or in a private work file that is
// never flushed; otherwise a new version of the file itself.
void StartNewIniContent();
// Whether the output is a new version of the INI file itself (no group).
bool WritingIniVersion();
// Whether the output is a new version of the INI file itself (no group).
bool WritingIniVersion();
// After the output's commit: a new state written by StartNewIniContent
// inside a group becomes the group's working copy.
void TakeNewGroupState();

}  // namespace engine
