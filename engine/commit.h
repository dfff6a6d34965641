// How a command changes a file: it writes the complete new content as a new
// version of the file, which then replaces the old one in one atomic step.
// Also the lock that makes runs side by side take turns on a file and adding
// a missing section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/dos.h"

namespace engine {

// Waits for the lock on a file the run is about to change and holds it for
// the lifetime of the result. A wait of more than a second is announced once.
xDos::FileLock LockForChange(const std::string& name);

// The file name "-" (the parameter "@-") is the standard stream: standard
// output as the target of AX and ZX, standard input as the block of AB and BA.
// No file of that name is ever created or read.
inline bool IsStandardStream(std::string_view name) { return name == "-"; }

// Puts the new version written since BeginRewrite, BeginAppend or an
// export target's Begin in place of its file; any failure leaves the file as it
// was and ends the run. Inside a batch group the new content of the INI file
// becomes the group's working copy instead.
void CommitTemp();

// Appends the section of token 3 at the end of the INI file, loads the file
// again and reports it; the caller looks the section up anew.
void AppendSectionAndReload();

// Rewrite pattern. BeginRewrite opens the text base, starts the new version
// and writes the file's byte-order mark; EndRewrite closes the text base and
// commits. In between, every line goes through WriteRawLine or WriteNewLine.
void BeginRewrite();
void EndRewrite();
// Copies line n unchanged, with its own line end.
void WriteRawLine(std::int32_t n);
// Copies lines first..last unchanged, as WriteRawLine does line by line.
void WriteRawLines(std::int32_t first, std::int32_t last);
// Writes a line the command composed, ended with the file's line end.
void WriteNewLine(std::string_view text);
// Writes a line the command composed that brings its own line end (or none,
// as the last line of a file may).
void WriteComposedLine(std::string_view bytes);

// Adding at the end. BeginAppend starts the new version with every byte of
// the old file (copied by the kernel) and, when its last line lacks a line
// end, lets the first new line bring the file's line end first; EndAppend
// commits. Lines go through WriteNewLine.
void BeginAppend();
void EndAppend();

// Whether text appended to these bytes, or to the file `name`, would run
// into the last line: trailing Ctrl-Z bytes are no text, nor is a lone
// byte-order mark.
bool LastLineOfBytesLacksLineEnd(std::string_view bytes);
bool LastLineLacksLineEnd(const std::string& name);
// Starts the new version with all of the present bytes of the file `name`.
void StartWithOldBytes(const std::string& name);

}  // namespace engine
