// %NAME% references in call tokens, control-file lines and transfer lines,
// replaced by the values of the run's environment.
#pragma once

#include <cstddef>
#include <string>

namespace run {

// Replaces %NAME% references in text; cut to capacity. A missing variable
// shows the warning and leaves the text as it came in.
void ExpandEnvironmentRefs(std::string& text, std::size_t capacity);

}  // namespace run
