// The log module: dated lines appended to one file, in UTF-8, each ended with
// the line end the file already uses (LF for a file it creates).
#include "support/log.h"

#include "support/cp437.h"
#include "support/dos.h"
#include "support/strings.h"
#include "support/xerror.h"

namespace xLog {

bool logEnabled = false;

namespace {

struct LogFile {
  bool open = false;
  std::string name;
  std::string lineEnd = "\n";
};
LogFile Log;

// The first line end of an existing file; LF when it has none.
std::string FirstLineEnd(const std::string& name) {
  xDos::InFile in(name);
  char buf[8192];
  char prev = 0;
  for (std::size_t got; (got = in.Read(buf, sizeof buf)) > 0;) {
    for (std::size_t i = 0; i < got; ++i) {
      if (buf[i] == '\n') return prev == '\r' ? "\r\n" : "\n";
      prev = buf[i];
    }
  }
  return "\n";
}

std::string Stamped(const std::string& text) {
  return xConvert::ToDisplayUtf8(xConvert::Cut255(xDos::LogDateText() + " " + xDos::LogTimeText() + " " + text));
}

}  // namespace

bool LogOpen() { return Log.open; }

void ResetLog() {
  Log.open = false;
  logEnabled = false;
}

void xOpenLog(const std::string& name) {
  if (!logEnabled) return;
  if (Log.open) xError::XError(xError::kLog, "xOpenLog: Logdatei ist bereits ge\x94" "ffnet !");
  Log.name = name;
  Log.lineEnd = "\n";
  // Only the run that makes the file writes its first line, also when runs
  // side by side open the same new log.
  if (!xDos::FileExists(name))
    xDos::AppendRecord(name, "", Stamped("Logfile erstellt") + "\n");
  else
    Log.lineEnd = FirstLineEnd(name);
  Log.open = true;
}

void xAddLog(const std::string& text) {
  if (!logEnabled) return;
  if (!Log.open) xError::XError(xError::kLog, "xAddLog: Logdatei nicht ge\x94" "ffnet !");
  // One record per entry, appended whole; a failed write takes back only this entry.
  xDos::AppendRecord(Log.name, Stamped(text) + Log.lineEnd, Stamped("Logfile erstellt") + "\n", Log.lineEnd);
}

void xCloseLog() {
  if (!logEnabled) return;
  if (!Log.open) xError::XError(xError::kLog, "xCloseLog: Logdatei nicht ge\x94" "ffnet !");
  Log.open = false;
}

}  // namespace xLog
