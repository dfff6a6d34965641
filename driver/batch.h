// Batch mode: a control file of calls, one per line.
#pragma once

#include <string>

namespace driver {

void RunControlFile(const std::string& name);

}  // namespace driver
