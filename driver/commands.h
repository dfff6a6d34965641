// Command recognition with the per-command options, and the run of one
// command on one INI file.
#pragma once

#include <cstdint>
#include <string>

namespace driver {

// The upper-cased token is "/Ü", in code page 437 or in UTF-8.
bool IsOverwriteOption(const std::string& upper);
// The number of an option such as /M12: the rest after two characters,
// blanks removed at both ends; 0 when it is no number.
std::int32_t OptionNumber(const std::string& token);

void ParseCommand();
void ExecuteCommand();

}  // namespace driver
