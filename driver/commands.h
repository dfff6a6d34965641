// Command recognition with the per-command options, and the run of one
// command on one INI file.
#pragma once

namespace driver {

void ParseCommand();
void ExecuteCommand();

}  // namespace driver
