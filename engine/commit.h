// The two ways a command changes an INI file: a complete rewrite into the
// temporary file that then replaces the INI file, and an append at its end.
// Also the backup copy before a command, and adding a missing section.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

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
// Appends the bytes of the temporary file to the open output file.
void CopyTempToOutput();

// Replaces the INI file of token 1 with the temporary file in one atomic step;
// any failure leaves the INI file as it was and ends the run.
void CommitTemp();

// The backup name of an INI file name: the first "." of its file-name part
// counts; without one ".BAK" is added.
std::string BackupName(std::string_view iniName);

// Copies the INI file to its backup name with its permission bits and reports it.
void MakeBackup();

// Appends the section of token 3 at the end of the INI file, loads the file
// again and reports it; the caller looks the section up anew.
void AppendSectionAndReload();

// Rewrite pattern. BeginRewrite opens the text base, creates the temporary
// file and writes the file's byte-order mark; EndRewrite closes both and
// commits. In between, every line goes through WriteRawLine or WriteNewLine.
void BeginRewrite();
void EndRewrite();
// Copies line n unchanged, with its own line end.
void WriteRawLine(std::int32_t n);
// Copies lines first..last unchanged, as WriteRawLine does line by line.
void WriteRawLines(std::int32_t first, std::int32_t last);
// Writes a line the command composed, ended with the file's line end.
void WriteNewLine(std::string_view text);

// Append pattern. BeginAppend opens the INI file at its end and, when its last
// line lacks a line end, writes the file's line end first so that nothing is
// joined to it; EndAppend closes it. Lines go through WriteNewLine.
void BeginAppend();
void EndAppend();

}  // namespace engine
