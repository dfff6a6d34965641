// The read-only INI viewer of VI and V2: the whole file, or a list of its
// sections with the lines of the one picked. ViewFile and ViewSections are the
// entry points the driver wires into the command table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xView {

enum Mode : int { kWholeFile = 1, kBySections = 2 };

// Runs the viewer on the loaded INI document (token 1). On a terminal it draws
// full screen and leaves the screen as it was; in plain output it prints the
// file's lines (VI) or the section names (V2).
void View(int mode);
void ViewFile();       // VI, V1
void ViewSections();   // V2

// The search of the views: items 1..count are the lines first..first +
// count - 1 of the open text base; the first item from `from` on (backward:
// from `from` back), wrapping at the ends, whose line holds `text`. The text
// is display text (UTF-8, or code page 437 bytes); it is compared in the
// line's encoding, case ignored as the commands ignore it. 0 for none.
std::int32_t FindLine(const std::string& text, std::int32_t from, std::int32_t first, std::int32_t count,
                      bool backward = false);

// Text cut and padded with blanks to exactly `cells` screen characters (a
// UTF-8 sequence is one character).
std::string FitToCells(std::string_view text, int cells);

}  // namespace xView
