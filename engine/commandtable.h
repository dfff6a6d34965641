// The command table: every command's name, code, first option token, backup
// flag and handler. Recognition and dispatch read it, and the tests run the
// handlers through it, so nothing repeats it.
#pragma once

#include <span>
#include <string_view>

namespace engine {

struct CommandEntry {
  const char* name;
  int code;
  int firstOptionToken;
  bool backup;               // /S makes a backup before this command
  void (*handler)();
};

// The table in the order in which names are compared.
std::span<const CommandEntry> CommandTable();
// The entry of an upper-cased command name, or null.
const CommandEntry* FindCommand(std::string_view name);
const CommandEntry* FindCommandByCode(int code);

// The viewer's entry points. The viewer draws through the windows above this
// layer, so the driver wires them in once at start.
struct ViewerEntries {
  void (*wholeFile)() = nullptr;    // VI, V1
  void (*bySections)() = nullptr;   // V2
};
void SetViewer(const ViewerEntries& entries);

}  // namespace engine
