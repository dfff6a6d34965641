// The library error report: one line at the bottom of the screen, a log
// entry while the log is open, and the end of the program without clean-up.
#include "support/xerror.h"

#include "platform/host.h"
#include "support/log.h"
#include "ui/screen.h"

namespace xError {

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
  // Leave a full-screen view first so the report stands on the user's screen.
  xCrt::EndFullScreen();
  // The whole screen with the cursor on its last row, whatever window was set.
  xCrt::SetConsoleWindow(1, 1, 80, xCrt::ScreenRows());
  xCrt::PlaceCursor(1, xCrt::ScreenRows());
  xCrt::SetColours(xCrt::LightGrey, xCrt::Black);
  xCrt::WriteLineEnd();
  xCrt::WriteText("ERROR in Unit " + text);
  xCrt::WriteLineEnd();
  // Only while the log is open: the log's own "not open" report must not recurse.
  if (xLog::logEnabled && xLog::LogOpen()) {
    xLog::xAddLog("XError aus Unit " + text);
    xLog::xCloseLog();
  }
  throw platform::ProgramExit{0};
}

}  // namespace xError
