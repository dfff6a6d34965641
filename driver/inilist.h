// One command applied to every INI file of a list.
#pragma once

namespace driver {

void ProcessIniList();

}  // namespace driver
