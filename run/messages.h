// The message routes: information, errors, warning lines and the record sink
// shared by the two error routes. They follow /Q, /Q+, /T and the batch force
// override, and keep the run's last error number.
#pragma once

#include <string>

namespace driver {

// Kinds of ReportError: 0 shows the text itself; 100..104 build the text.
enum ErrorKind : int {
  kErrText = 0,
  kErrSectionPresent = 100,
  kErrSectionMissing = 101,
  kErrFileMissing = 102,
  kErrNoFileAssigned = 103,
  kErrSectionNotUnique = 104,
};

void ShowInfo(const std::string& text);
// A line for the screen only, such as a notice that the run waits: it is no
// event of the run and so goes to no log.
void ShowNotice(const std::string& text);
// `number` is the error's own number where the kind brings none (0: none);
// an error without any number counts as 99 for the exit status.
void ReportError(int kind, const std::string& text, int number = 0);
void ShowWarningLine(const std::string& text);
void WriteErrorRecord(const std::string& text);
void SetErrorNumber(int number);     // lastErrorNumber := number
// Shows the key prompt, waits for a key and blanks the prompt.
void WaitAnyKey();

}  // namespace driver
