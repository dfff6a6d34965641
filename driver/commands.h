// The command table, command recognition and the run of one command on one
// INI file.
#pragma once

#include <cstddef>
#include <string>

namespace driver {

struct CommandEntry {
  const char* name;
  int code;
  int firstOptionToken;
  bool backup;               // /S makes a backup before this command
  void (*handler)();
};

// The table in the order in which names are compared.
const CommandEntry* CommandTable(std::size_t& count);

void ParseCommand();
void ExecuteCommand();
// Replaces %NAME% references in text; cut to capacity. A missing variable
// shows the warning and leaves the text as it came in.
void ExpandEnvironmentRefs(std::string& text, std::size_t capacity);

}  // namespace driver
