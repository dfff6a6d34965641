// Library error reports: misuse and exhausted resources of a library module
// end the program at once with one line "ERROR in Unit ...".
#pragma once

#include <string>

namespace xError {

enum LibraryCode : int {
  kConvert = 1,
  kDos = 3,
  kScr = 7,
  kWin = 9,
  kLog = 10,
  kSBox = 12,
  kNoPrefix = 15,
  kText = 16,
};

std::string Prefix(int code);

// Shows the report line "ERROR in Unit ..." to the user. The screen layer
// installs it; without one the report is only logged.
using ReportHook = void (*)(const std::string& line);
void SetReportHook(ReportHook hook);

// Shows the report, logs it while a log is open, and ends the process with
// exit code 1 without the run's clean-up (throws platform::ProgramExit).
[[noreturn]] void XError(int code, const std::string& message);

}  // namespace xError
