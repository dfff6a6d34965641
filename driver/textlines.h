// Line-by-line reading of the list and control files.
#pragma once

#include <string>
#include <string_view>

#include "support/dos.h"

namespace driver {

// A text file read one line at a time. A line ends at LF or CR LF (a lone CR
// is part of the line); a Ctrl-Z byte ends the file, as in a DOS text file.
// Lines have no length limit; a UTF-8 byte-order mark at the start belongs to
// no line. A file that cannot be read is a run-time error.
class TextLines {
 public:
  // The file is read through one descriptor under its shared lock, so a
  // replace by another run never mixes two versions of it.
  explicit TextLines(std::string_view name) : file_(name) { lock_.AcquireShared(file_.Descriptor(), file_.Name()); }
  // The next line without its line end; false at the end of the file.
  bool Next(std::string& line);

 private:
  bool Fill();

  xDos::InFile file_;
  xDos::FileLock lock_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
  bool atStart_ = true;
};

}  // namespace driver
