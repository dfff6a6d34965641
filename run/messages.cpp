// The message routes and the error file.
#include "run/messages.h"

#include "run/runstate.h"
#include "screen/screen.h"
#include "support/log.h"
#include "support/strings.h"

namespace run {

namespace {

// Information and status lines need both options off. The error routes test only `Options.quiet`,
// so under /Q+ errors still reach the screen.
bool Talkative() { return !Options.quiet && !Options.quietPlus; }

std::string WithoutMarks(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (const char c : text)
    if (c != '$' && c != '%') plain += c;
  return plain;
}

void ScreenErrorLine(const std::string& text) {
  xCrt::WriteMarked(xCrt::Yellow, xCrt::Red, xCrt::Black, text);
  xCrt::SetColours(xCrt::LightGrey, xCrt::Black);
  xCrt::WriteLineEnd();
}

}  // namespace

void SetErrorNumber(int number) { State.lastErrorNumber = static_cast<std::uint16_t>(number); }

bool InfoWanted() { return Talkative() || xLog::logEnabled; }

void ShowInfo(std::string_view message) {
  const std::string_view text = message.substr(0, xConvert::kMaxStr);   // a message is at most 255 bytes
  if (Talkative()) WriteHighlightedLine(text);
  if (xLog::logEnabled) xLog::xAddLog(WithoutMarks(text));
}

void ShowNotice(const std::string& message) {
  if (Talkative()) WriteHighlightedLine(xConvert::Cut255(message));
}

void ReportError(ErrorKind kind, const std::string& text, int number) {
  std::string message;
  switch (kind) {
    case kErrText:
      message = text;
      break;
    case kErrSectionPresent:
      message = "Abschnitt: " + text + " ist bereits vorhanden.";
      break;
    case kErrSectionMissing:
      message = "Abschnitt: " + text + " ist nicht vorhanden.";
      break;
    case kErrIniFileMissing:
    case kErrFileMissing:
      message = "Datei: " + xConvert::UpperCase(text) + " nicht gefunden.";
      break;
    case kErrNoFileAssigned:
      message = "Keine Dateizuweisung mit @DATEINAME erfolgt. (" + xConvert::UpperCase(text) + ")";
      break;
    case kErrSectionNotUnique:
      message = "Abschnittsname mu\xE1 eindeutig sein. (" + xConvert::UpperCase(text) + ")";
      break;
  }
  if (kind != kErrText) number = kind;
  if (number != error::kNone) SetErrorNumber(number);
  // An error with no number of its own exits 99, not with a number left
  // over from an earlier line.
  if (!State.forceOverride) State.exitStatus = number != error::kNone ? number : error::kUnnumbered;
  message = xConvert::Cut255(message);
  if (!Options.quiet) {
    if (Options.noErrorBeep)
      ScreenErrorLine("Fehler: " + message);
    else if (State.forceOverride)
      ScreenErrorLine("Warnung: " + message);
    else
      ScreenErrorLine("Fehler: " + message + "\a");
  }
  if (!State.forceOverride && State.lastErrorNumber == error::kNone) SetErrorNumber(error::kUnnumbered);
  WriteErrorRecord((State.forceOverride ? "Warnung: " : "Fehler: ") + message);
}

// No prefix is added, so callers bring their own "Warnung: ". The exit status is not touched.
void ShowWarningLine(const std::string& message) {
  const std::string text = xConvert::Cut255(message);
  if (!Options.quiet) xCrt::WriteMarked(xCrt::Yellow, xCrt::Red, xCrt::Black, text);
  if (State.lastErrorNumber == error::kNone) SetErrorNumber(error::kUnnumbered);
  xCrt::SetColours(xCrt::LightGrey, xCrt::Black);
  if (!Options.quiet) xCrt::WriteLineEnd();
  WriteErrorRecord(text);
}

// Under /Q with no log open, the first record opens the error file. That sets `logEnabled`, so
// later `ShowInfo` lines land there too. Without /Q and without a log, the record is dropped.
void WriteErrorRecord(const std::string& text) {
  if (!xLog::logEnabled && Options.quiet) {
    State.errorFileUsed = true;
    xLog::logEnabled = true;
    xLog::xOpenLog("QUENDAL.ERR");
  }
  if (xLog::logEnabled) xLog::xAddLog(WithoutMarks(text));
}

void WriteHighlighted(std::string_view text) { xCrt::WriteMarked(xCrt::LightGrey, xCrt::Black, xCrt::White, text); }

void WriteHighlightedLine(std::string_view text) {
  xCrt::WriteMarkedLine(xCrt::LightGrey, xCrt::Black, xCrt::White, text);
}

void BeginFileStatus(const std::string& ini) {
  xCrt::SetColours(xCrt::LightGrey, xCrt::Black);
  if (Talkative()) WriteHighlighted("Bearbeite Datei: $" + ini + "% ");
}

// Without `endLine` the cursor stays on the row, so the next call goes on there.
void ContinueFileStatus(const std::string& text, bool endLine) {
  if (!Talkative()) return;
  if (endLine)
    WriteHighlightedLine(text);
  else
    WriteHighlighted(text);
}

void BeginFileStatusAgain(const std::string& ini) {
  if (!Talkative()) return;
  // One row up is right only if the status line was ended and nothing has been written below it
  // since.
  xCrt::GotoXY(1, xCrt::WhereY() - 1);
  WriteHighlighted("Bearbeite Datei: $" + ini + "% ");
}

void ShowLineUnrouted(const std::string& text) {
  xCrt::RestartLine();
  xCrt::WriteText(text);
  xCrt::WriteLineEnd();
}

void WriteUnrouted(const std::string& text) { xCrt::WriteText(text); }

void RestartScreenLine() { xCrt::RestartLine(); }

void DrawProgressMark(const std::string& mark) { xCrt::DrawTextAt(xCrt::WhereX(), xCrt::WhereY(), mark); }

}  // namespace run
