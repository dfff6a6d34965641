// The log module: one file open for appending, one dated line per entry.
#pragma once

#include <string>

namespace xLog {

extern bool logEnabled;      // the module does nothing until the driver switches it on
bool LogOpen();
void ResetLog();             // start-up state; closes a file left open (tests)
void xOpenLog(const std::string& name);
void xAddLog(const std::string& text);
void xCloseLog();

}  // namespace xLog
