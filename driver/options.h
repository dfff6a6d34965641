// The option table: every option's token, its effect and the scans that read
// it. The call-line scan reads the direct call from token 1 on; the command
// scan of ParseCommand reads a command's own options, on the call line and
// in every control-file line.
#pragma once

#include <cstdint>
#include <string>

namespace driver {

enum class Scan { kCallLine, kCommand };

// Applies, token by token from `first` to token 20, every option the scan reads.
void ScanOptions(Scan scan, int first);

// The first of the run-wide options (/N, /DIFF) among the tokens from
// `first` on that the run is not under, in upper case; empty when there is
// none. Only the call line sets them: a control-file line cannot.
std::string RunModeNotInForce(int first);

// The number of an option such as /M12: the rest after two characters,
// blanks removed at both ends; 0 when it is no number.
std::int32_t OptionNumber(const std::string& token);

}  // namespace driver
