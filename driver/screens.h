// The fixed screens: banner, syntax lines and the help screen.
#pragma once

#include <string>

namespace driver {

void ShowBanner();
[[noreturn]] void ShowSyntax();
[[noreturn]] void ShowHelpScreen();
// --help: the help text as plain output prints it, also on a terminal; the
// run ends with 0.
[[noreturn]] void ShowHelpText();
// --version: the package's version and the title line; the run ends with 0.
[[noreturn]] void ShowVersion();

constexpr int kHelpLineCount = 78;
// Help line n (1..78) as stored, with its "~" highlight marks.
const std::string& HelpLine(int n);
// Help line n padded with blanks to 90 characters, for the selection box.
std::string HelpLinePadded(int n);
// The contact block, lines 73 to 77 of the help text.
const std::string& ContactLine(int i);   // 1..5

}  // namespace driver
