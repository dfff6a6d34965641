// The read-only INI viewer of VI and V2: the whole file, or a list of its
// sections with the lines of the one picked. ViewFile and ViewSections are the
// entry points the driver wires into the command table.
#pragma once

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

// Text cut and padded with blanks to exactly `cells` screen characters (a
// UTF-8 sequence is one character).
std::string FitToCells(std::string_view text, int cells);

}  // namespace xView
