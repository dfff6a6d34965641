// The message routes: information, errors, warning lines, the record sink
// shared by the two error routes, the status line of the INI file in work and
// the output past the routes. They follow /Q, /Q+, /T and the batch force
// override, and keep the run's last error number. Layers above the screen
// report through them and draw nothing themselves.
#pragma once

#include <string>
#include <string_view>

#include "run/runstate.h"

namespace run {

// Kinds of ReportError. kErrText shows the text itself with the number given
// beside it; every other kind builds its text around the name it is given and
// is its own error number.
enum ErrorKind : int {
  kErrText = error::kNone,
  kErrIniFileMissing = error::kIniFileMissing,
  kErrNoFileAssigned = error::kNoFileAssigned,
  kErrFileMissing = error::kFileMissing,
  kErrSectionPresent = error::kSectionPresent,
  kErrSectionMissing = error::kSectionMissing,
  kErrSectionNotUnique = error::kSectionNotUnique,
};

void ShowInfo(std::string_view text);
// Whether ShowInfo would show or log anything now (not under /Q+ without a
// log): a caller may leave a text unbuilt that nobody would read.
bool InfoWanted();
// A line for the screen only, such as a notice that the run waits: it is no
// event of the run and so goes to no log.
void ShowNotice(const std::string& text);
// `number` counts only for kErrText (0: none); an error without any number
// counts as 99 for the exit status.
void ReportError(ErrorKind kind, const std::string& text, int number = error::kNone);
void ShowWarningLine(const std::string& text);
void WriteErrorRecord(const std::string& text);
void SetErrorNumber(int number);     // lastErrorNumber := number
// Shows the key prompt, waits for a key and blanks the prompt.
void WaitAnyKey();

// Message text in the message colours: light grey on black, the parts
// between "$" and "%" in white.
void WriteHighlighted(std::string_view text);
void WriteHighlightedLine(std::string_view text);

// The status line of the INI file in work, not shown under /Q and /Q+:
// "Bearbeite Datei: NAME ", which the load of the file goes on with.
void BeginFileStatus(const std::string& ini);
void ContinueFileStatus(const std::string& text, bool endLine);
// Back onto the row above to begin the line again, for a reload whose load
// completes it anew.
void BeginFileStatusAgain(const std::string& ini);

// Output past the routes: shown under /Q and /Q+ as well, and never logged
// (the pseudo-commands' texts, a faulty wildcard pattern).
void ShowLineUnrouted(const std::string& text);   // a line of its own
void WriteUnrouted(const std::string& text);      // at the cursor, as it is
void RestartScreenLine();
// A mark at the cursor drawn like a progress bar: plain output leaves it out.
void DrawProgressMark(const std::string& mark);

}  // namespace run
