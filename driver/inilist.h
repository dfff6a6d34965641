// One command applied to every INI file of a list.
#pragma once

namespace engine {
struct CommandEntry;
}

namespace driver {

void ProcessIniList(const engine::CommandEntry* command);

}  // namespace driver
