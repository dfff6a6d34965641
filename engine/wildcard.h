// The wildcard matcher for section and line parameters, and the line test the
// line commands apply. OneChar stands for one character, AnyRun for a run.
#pragma once

#include <string_view>

namespace engine {

// Matches text against pattern with the given wildcard characters. Pure: a
// pattern with four or more AnyRun characters is faulty, sets *faulty (when
// given) and then fits only a text equal to it.
bool WildcardMatchWith(std::string_view pattern, std::string_view text, char oneChar,
                       char anyRun, bool* faulty);

// WildcardMatchWith with the wildcard characters of the run options; a faulty
// pattern is announced on the screen directly, so it shows also under /Q.
bool WildcardMatch(std::string_view pattern, std::string_view text);

// Whole-line test of the line commands: both sides upper-cased, then matched.
bool LineMatches(std::string_view linePattern, std::string_view lineText);

}  // namespace engine
