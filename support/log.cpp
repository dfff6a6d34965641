// The log module: dated lines appended to one file, in UTF-8, each ended with
// the line end the file already uses (LF for a file it creates).
#include "support/log.h"

#include "platform/host.h"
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
  platform::OutFile file;
};
LogFile Log;

// The first line end of an existing file, and whether its last byte ends a line.
void ProbeExisting(const std::string& name, std::string& lineEnd, bool& endsWithLineEnd) {
  lineEnd = "\n";
  endsWithLineEnd = true;
  platform::InFile in(name);
  std::uint64_t size = in.Size();
  if (size == 0) return;
  char buf[8192];
  bool found = false;
  char prev = 0;
  while (!found) {
    std::size_t got = in.Read(buf, sizeof buf);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      if (buf[i] == '\n') {
        lineEnd = prev == '\r' ? "\r\n" : "\n";
        found = true;
        break;
      }
      prev = buf[i];
    }
  }
  char last = 0;
  in.Seek(size - 1);
  in.Read(&last, 1);
  endsWithLineEnd = last == '\n';
}

}  // namespace

bool LogOpen() { return Log.open; }

void ResetLog() {
  if (Log.file.IsOpen()) Log.file.Close();
  Log.open = false;
  logEnabled = false;
}

void xOpenLog(const std::string& name) {
  if (!logEnabled) return;
  if (Log.open) xError::XError(xError::kLog, "xOpenLog: Logdatei ist bereits ge\x94" "ffnet !");
  Log.name = name;
  bool endsWithLineEnd = true;
  if (!xDos::FileExists(name)) {
    xDos::CreateEmptyFile(name);
    Log.lineEnd = "\n";
    Log.file.OpenAppend(name);
    Log.open = true;
    xAddLog("Logfile erstellt");
    Log.open = false;
    Log.file.Close();
  } else {
    ProbeExisting(name, Log.lineEnd, endsWithLineEnd);
  }
  Log.file.OpenAppend(name);
  Log.open = true;
  // Never join the first new entry to a last line that lacks its line end.
  if (!endsWithLineEnd) Log.file.Write(Log.lineEnd);
}

void xAddLog(const std::string& text) {
  if (!logEnabled) return;
  if (!Log.open) xError::XError(xError::kLog, "xAddLog: Logdatei nicht ge\x94" "ffnet !");
  std::string line = xConvert::Cut255(xDos::LogDateText() + " " + xDos::LogTimeText() + " " + text);
  // A failed append is cut back to where it was opened; opened anew for each
  // entry, that takes back only this entry and never the lines before it.
  Log.file.OpenAppend(Log.name);
  Log.file.Write(xConvert::ToDisplayUtf8(line) + Log.lineEnd);
}

void xCloseLog() {
  if (!logEnabled) return;
  if (!Log.open) xError::XError(xError::kLog, "xCloseLog: Logdatei nicht ge\x94" "ffnet !");
  Log.file.Close();
  Log.open = false;
}

}  // namespace xLog
