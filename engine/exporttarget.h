// The target of AX and ZX: the file that a file parameter "@name" names, or
// standard output for "@-". Both commands check it, write to it and put it in
// place the same way; only what they write differs.
#pragma once

#include <string>
#include <string_view>

#include "engine/commit.h"
#include "support/dos.h"

namespace engine {

// Export data on its way to standard output, written in large pieces.
// Standard output is a text stream of the host: its lines end with LF.
class StandardOutputData {
 public:
  // Whole lines; a CR in front of a line's LF is dropped.
  void Write(std::string_view lines);
  void Flush();

 private:
  std::string pending_;
};

class ExportTarget {
 public:
  // The checks before anything is written: the file parameter has its "@",
  // the section parameter finds a section (under /F a missing one is only
  // announced) and an existing target may be replaced (/F, /Ü) or appended to
  // (/A). False, after the report, when the command ends there.
  bool Check(const std::string& sectionParam, const std::string& fileParam);
  const std::string& Name() const { return name_; }

  // Starts the new version of a target file under the file's lock: the target
  // may be the INI file itself, whose lines are still being read. Under /A
  // the target's bytes come first.
  void Begin();
  // Lines as they stand, line ends included. Under /A an old last line
  // without its line end gets one before the first.
  void Write(std::string_view raw);
  // Gives the old last line its line end now, also when nothing follows.
  void CloseOldLastLine();
  // Puts the new version in place, or sends the rest to standard output.
  void Finish();

 private:
  std::string name_;
  bool toStandardOutput_ = false;
  bool exists_ = false;
  StandardOutputData data_;
  xDos::FileLock lock_;
  std::string closing_;   // the line end the old last line still lacks
};

}  // namespace engine
