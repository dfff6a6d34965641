// The unified diff of two versions of a file, byte for byte as `diff -u`
// writes it: lines end where an LF ends them, so a CR stays part of its
// line, and every other byte stands as it is; a side whose last line has no
// LF says so with "\ No newline at end of file". Applied with `patch`, the
// diff turns the old bytes into exactly the new ones.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

using DiffSink = std::function<void(std::string_view)>;

// Writes the diff of `oldBytes` against `newBytes` to `out`: the header
// "--- oldName" and "+++ newName" (no times) and the hunks with `context`
// lines around each change. Nothing at all when the bytes are equal.
void WriteUnifiedDiff(std::string_view oldName, std::string_view newName, std::string_view oldBytes,
                      std::string_view newBytes, const DiffSink& out, int context = 3);

}  // namespace platform
