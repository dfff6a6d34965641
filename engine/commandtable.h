// The command table: every command and pseudo-command with its name, code,
// first option token, backup flag, handler and where it may stand.
// Recognition and dispatch read it, and the tests run the handlers through
// it, so nothing repeats it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace engine {

// Where a name stands. A command is token 2, compared whole; a pseudo-command
// stands in token 1 in place of the INI file and is compared on its first
// characters.
enum class Place {
  kCommand,           // on the call line and in control-file lines
  kPseudo,            // on the call line and in control-file lines
  kControlFileOnly,   // a pseudo-command of control-file lines, run before the line is parsed
};

struct CommandEntry {
  const char* name;
  const char* alias = nullptr;   // a second name of the same command
  int code = 0;                  // 0: none, found by its name only
  int firstOptionToken = 1;
  bool backup = false;           // /S makes a backup before this command
  bool changesFile = false;      // writes the INI file, so its lock is held while it runs
  Place place = Place::kCommand;
  // It writes on the screen: in a control file it runs on its own and the
  // status bar starts again below its text.
  bool movesStatusBar = false;
  int fileToken = 0;             // the token naming its block file or target, 0 for none
  // A file it writes that no token names (ZXE's environment block), or null.
  std::string (*fileOutsideTokens)() = nullptr;
  void (*handler)() = nullptr;
};

// The table in the order in which names are compared.
std::span<const CommandEntry> CommandTable();
// The command of an upper-cased token 2 (its name or alias), or null.
const CommandEntry* FindCommand(std::string_view name);
// The pseudo-command of the given place that an upper-cased token 1 begins
// with, or null.
const CommandEntry* FindPseudoCommand(std::string_view token, Place place);

// The viewer's entry points. The viewer draws through the windows above this
// layer, so the driver wires them in once at start.
struct ViewerEntries {
  void (*wholeFile)() = nullptr;    // VI, V1
  void (*bySections)() = nullptr;   // V2
};
void SetViewer(const ViewerEntries& entries);

}  // namespace engine
