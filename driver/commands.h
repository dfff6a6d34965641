// Command recognition with the per-command options, and the run of one
// command on one INI file.
#pragma once

namespace engine {
struct CommandEntry;
}

namespace driver {

// Recognises the command of the call tokens and scans its options. Returns
// its table entry, or null (reported) when the tokens name none.
const engine::CommandEntry* ParseCommand();
// Runs `command` on the INI file of token 1; with null only the checks and
// the load of the file happen.
void ExecuteCommand(const engine::CommandEntry* command);

}  // namespace driver
