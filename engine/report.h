// How the commands report: the highlighted parts of their messages,
// information lines, and the reports that are an error, or under /F only an
// information line.
#pragma once

#include <string>
#include <string_view>

#include "run/runstate.h"

namespace engine {

// A part of a message shown in white: "$text%".
std::string Highlit(std::string_view text);

// An information line of a command.
void Info(std::string_view text);

// An error with `number`, or under /F an information line only.
void ErrorOrInfo(const std::string& text, int number = run::error::kNone);

// The opening of a command on a section parameter: true when a section fits
// it. Otherwise the missing section is an error, or under /F the information
// `forcedInfo` (nothing when it is empty).
bool SectionFoundOrReported(const std::string& sectionParam, const std::string& forcedInfo = {});

}  // namespace engine
