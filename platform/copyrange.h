// A byte range of one open file copied into another.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Copies `length` bytes of the open file `from` (from `offset` on) to the open
// file `to` at `toOffset`; neither file's position moves. The names are for
// the error reports: a failure is a run-time error.
void CopyFileRange(int from, std::uint64_t offset, std::uint64_t length, int to, std::uint64_t toOffset,
                   const std::string& fromName, const std::string& toName);

}  // namespace platform
