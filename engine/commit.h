// How a command changes a file: it writes the complete new content as a new
// version of the file, which then replaces the old one in one atomic step.
// Also the lock that makes runs side by side take turns on a file, the backup
// copy before a command, and adding a missing section.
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

// Export data on its way to standard output, written in large pieces.
class StandardOutputData {
 public:
  void Write(std::string_view bytes);
  void Flush();

 private:
  std::string pending_;
};

// Export targets (AX, ZX). The line end to write before appending to an
// existing target whose last line lacks one: the target's own line end, LF
// when it has none; empty when nothing is needed.
std::string LineEndMissingAt(const std::string& name);

// Starts the new version of an export target: with /A and an existing
// target its bytes come first. The target is refused (run-time error 5) when
// it is write-protected or the user may not write it. The caller holds the
// target's lock and ends with CommitTemp.
void BeginTargetVersion(const std::string& target, bool appendToOld);

// Puts the new version written since BeginRewrite, BeginAppend or
// BeginTargetVersion in place of its file; any failure leaves the file as it
// was and ends the run. Inside a batch group the new content of the INI file
// becomes the group's working copy instead.
void CommitTemp();

// Batch groups: between BeginGroup and EndGroup the commands on the INI file
// `ini` change a working copy of it (in memory while it is small enough, in
// a work file beyond), its lock is held, and the log holds back
// its records. EndGroup replaces the file once with the working copy and then
// writes the records; a run that ends before leaves the file as the group
// found it and records nothing of the group. AbandonGroup drops the working
// copy without a commit (the run unwinds).
void BeginGroup(const std::string& ini);
void EndGroup();
void AbandonGroup();
bool InGroup();
const std::string& GroupFile();
// Sets the text base on the INI file of token 1: the group's working copy
// once a command of the group changed it, else the file itself.
void UseIniAsText();
// A group's working copy is held in memory up to this many bytes and goes to
// a work file beyond; SetGroupMemoryLimit changes the bound (tests).
constexpr std::uint64_t kGroupMemoryDefault = 32 * 1024 * 1024;
void SetGroupMemoryLimit(std::uint64_t bytes);

// The backup name of an INI file name: the first "." of its file-name part
// counts; without one ".BAK" is added.
std::string BackupName(std::string_view iniName);

// Copies the INI file to its backup name with its permission bits and reports
// it. The backup replaces what stands at its name, a link included; a
// write-protected backup or one the user may not write is refused.
void MakeBackup();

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

}  // namespace engine
