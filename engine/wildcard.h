// The wildcard matcher for section and line parameters, and the line test the
// line commands apply. OneChar stands for one character, AnyRun for a run.
#pragma once

#include <string_view>

namespace engine {

// Matches text against pattern with the given wildcard characters. Pure: a
// pattern with four or more AnyRun characters is faulty, sets *faulty (when
// given) and then fits only a text equal to it.
// Each wildcard is one character: a byte, or one UTF-8 character; empty or
// the byte 0 switches it off. Where pattern and text are both UTF-8 the
// units are characters, so "#" stands for one character, not one byte.
bool WildcardMatchWith(std::string_view pattern, std::string_view text, std::string_view oneChar,
                       std::string_view anyRun, bool* faulty);
bool WildcardMatchWith(std::string_view pattern, std::string_view text, char oneChar,
                       char anyRun, bool* faulty);

// True when text holds one of the run options' wildcard characters.
bool HoldsWildcard(std::string_view text);

// WildcardMatchWith with the wildcard characters of the run options; a faulty
// pattern is announced on the screen directly, so it shows also under /Q.
bool WildcardMatch(std::string_view pattern, std::string_view text);

// Whole-line test of the line commands: both sides upper-cased, then matched.
bool LineMatches(std::string_view linePattern, std::string_view lineText);

}  // namespace engine
