// The log module: dated lines appended to one file, in UTF-8, each ended with
// the line end the file already uses (LF for a file it creates). A log that is
// no regular file (a pipe, terminal, FIFO or device) is never read: it gets
// plain writes ended by LF.
#include "support/log.h"

#include <vector>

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
  bool isStream = false;            // no regular file: written through `stream`
  xDos::RecordStream stream;
  bool holding = false;
  bool openHeld = false;            // opened while holding: the file is not touched yet
  std::vector<std::string> held;    // dated entries, without their line end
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

// One dated entry, appended whole; a failed write to a regular file takes back
// only this entry.
void Append(const std::string& record) {
  if (Log.isStream)
    Log.stream.Write(record + Log.lineEnd);
  else
    xDos::AppendRecord(Log.name, record + Log.lineEnd, Stamped("Logfile erstellt") + "\n", Log.lineEnd);
}

}  // namespace

bool LogOpen() { return Log.open; }

std::string LogFileName() { return Log.open ? Log.name : std::string(); }

void ResetLog() {
  Log.open = false;
  Log.holding = false;
  Log.openHeld = false;
  Log.held.clear();
  Log.stream.Close();
  logEnabled = false;
}

void xOpenLog(const std::string& name) {
  if (!logEnabled) return;
  if (Log.open) xError::XError(xError::kLog, "xOpenLog: Logdatei ist bereits ge\x94" "ffnet !");
  Log.name = name;
  Log.lineEnd.assign(1, '\n');
  Log.isStream = xDos::FileExists(name) && !xDos::IsRegularFile(name);
  if (Log.holding) {
    Log.open = true;
    Log.openHeld = true;
    return;
  }
  // Only the run that makes the file writes its first line, also when runs
  // side by side open the same new log. A FIFO stays open for the whole run,
  // as its reader sees the end of the records when it is closed.
  if (Log.isStream)
    Log.stream.Open(name);
  else if (!xDos::FileExists(name))
    xDos::AppendRecord(name, "", Stamped("Logfile erstellt") + "\n");
  else
    Log.lineEnd = FirstLineEnd(name);
  Log.open = true;
}

void xAddLog(const std::string& text) {
  if (!logEnabled) return;
  if (!Log.open) xError::XError(xError::kLog, "xAddLog: Logdatei nicht ge\x94" "ffnet !");
  if (Log.holding) {
    Log.held.push_back(Stamped(text));
    return;
  }
  Append(Stamped(text));
}

void HoldRecords() { Log.holding = true; }

void WriteHeldRecords() {
  if (!Log.holding) return;
  Log.holding = false;
  std::vector<std::string> held;
  held.swap(Log.held);
  if (Log.openHeld) {
    Log.openHeld = false;
    Log.open = false;
    xOpenLog(Log.name);
  }
  for (const std::string& record : held) Append(record);
}

void xCloseLog() {
  if (!logEnabled) return;
  if (!Log.open) xError::XError(xError::kLog, "xCloseLog: Logdatei nicht ge\x94" "ffnet !");
  Log.openHeld = false;
  Log.open = false;
  Log.stream.Close();
}

}  // namespace xLog
