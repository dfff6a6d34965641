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
// The name of the open log file; empty when none is open.
std::string LogFileName();
// From HoldRecords on, entries (and the creation of the file, if it is opened
// meanwhile) wait; WriteHeldRecords writes them in their order and stops the
// holding. A batch group holds the records of its changes until they landed,
// so a run that ends before leaves none of them.
void HoldRecords();
void WriteHeldRecords();

}  // namespace xLog
