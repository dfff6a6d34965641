// The table of commands the fault tests run, their fixtures, and what each
// row may leave: the old and the new content of every file it writes.
#pragma once

#include <string>
#include <vector>

#include "faults/faults.h"

namespace faults {

enum class Size { kSmall, kMegabyte, kMegabyteManyLines, kTwentyMiB };
const char* SizeName(Size size);

// A command of the table: its words, or the lines of a control file.
struct Command {
  std::string name;
  std::vector<std::string> words;
  std::vector<std::string> controlLines;
};
const std::vector<Command>& Commands();
extern const char* const kOneFileControl;

// One row: a command with its options and its world.
struct Variant {
  std::string label;
  Files fixture;
  std::vector<std::string> words;
  std::vector<std::string> controlLines;
  Env env;
  bool log = false;
  // In place: the new file in the directory is refused (EACCES at the
  // open of the unnamed file), so the content goes over the old file.
  bool inPlace = false;
};
extern const char* const kControlName;

Variant MakeVariant(const Command& c, const std::string& options, bool tempUnset, Size size, bool inPlace);
std::string ControlFile(const std::vector<std::string>& lines);
// The control file on one INI file under /S: one batch group with a backup.
bool IsGroupRow(const Variant& v);

// The fixture of `v` with a control file of only the chosen lines; one for
// every choice but all of them (a failing line may leave the others' changes).
std::vector<Files> PartialFixtures(const Variant& v);

// The states a row may leave: its fixture, the full run's files and those of
// the partial runs. With groupBackupOfRealState a group row's backup may only
// hold the previous backup or the file as it was before the group.
Allowed AllowedStates(const Variant& v, const Files& full, const std::vector<Files>& partial,
                      bool groupBackupOfRealState);

}  // namespace faults
