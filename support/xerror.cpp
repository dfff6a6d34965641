// The library error report: one line shown through the report hook, a log
// entry while the log is open, and the end of the program without clean-up.
#include "support/xerror.h"

#include "platform/errors.h"
#include "support/log.h"

namespace xError {

namespace {

ReportHook reportHook = nullptr;

}  // namespace

void SetReportHook(ReportHook hook) { reportHook = hook; }

std::string Prefix(int code) {
  switch (code) {
    case kConvert: return "xConvert : ";
    case kDos: return "xDos : ";
    case kScr: return "xScr : ";
    case kWin: return "xWin : ";
    case kLog: return "xLog : ";
    case kSBox: return "xSBox : ";
    case kText: return "xText : ";
    default: return "";
  }
}

void XError(int code, const std::string& message) {
  std::string text = Prefix(code) + message;
  if (reportHook) reportHook("ERROR in Unit " + text);
  // Only while the log is open: the log's own "not open" report must not recurse.
  if (xLog::logEnabled && xLog::LogOpen()) {
    xLog::xAddLog("XError aus Unit " + text);
    xLog::xCloseLog();
  }
  throw platform::ProgramExit{1};
}

}  // namespace xError
