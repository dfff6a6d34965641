// The safe replacement of a file.
// A new version is written into a file of its own beside the old one (an
// unnamed file where the file system offers one), flushed, given the old
// file's permission bits, owner and extended attributes, and put in place with
// one atomic rename, so a reader or a killed run only ever sees the old or
// the new content.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace platform {

// Names tried, one after the other, for a work file of the in-place fallback.
using WorkFileNamer = std::function<std::string()>;

struct ReplaceRules {
  // false: a link at the name is itself replaced, never written through (backups).
  bool followLinks = true;
  // An existing file that is write-protected or that the user may not write
  // is refused with run-time error 5 (export targets, block files, backups).
  bool refuseReadOnly = false;
  // Permission bits, owner and attributes come from this file rather than
  // from the file replaced (a backup takes those of its INI file).
  std::string metadataFrom;
  // Where the directory takes no new file but the old file may be written,
  // the content is kept in such a work file and then written over the old
  // file, its space reserved first. Without a namer there is no fallback.
  WorkFileNamer workFile;
  // The work-file directory: where it shares the target's file system, the
  // new file gets its name there for the instant before the rename.
  std::string linkDirectory;
  // Whether the run's diff (/DIFF) shows the file's changes: not for backups.
  bool shownInDiff = true;
};

class NewVersion {
 public:
  NewVersion() = default;
  ~NewVersion();   // an uncommitted version leaves nothing behind
  NewVersion(const NewVersion&) = delete;
  NewVersion& operator=(const NewVersion&) = delete;

  // Starts the new version of `target`; the old file is not touched until Commit.
  void Open(std::string_view target, const ReplaceRules& rules = {});
  bool IsOpen() const { return fd_ >= 0; }
  void Write(const void* data, std::size_t n);
  void Write(std::string_view s) { Write(s.data(), s.size()); }
  // Appends `length` bytes of the open file `fromFd` from `offset` on.
  void CopyFrom(int fromFd, std::uint64_t offset, std::uint64_t length, const std::string& fromName);
  std::uint64_t Size() const { return size_; }
  // Whether every byte so far, and their number, is what the file holds now.
  bool SameAsOld() const { return same_ && size_ == oldSize_; }
  // Puts the new content in place; any failure leaves the old file as it was
  // and is a run-time error. Content that is the file's own, byte for byte,
  // leaves the file alone (the same inode, times and mode). In a dry run
  // the content becomes the file's draft instead.
  void Commit();
  void Abandon();
  const std::string& Target() const { return target_; }

 private:
  void CreateNewFile();
  void Replace();
  void Drop(bool mayEndRun);
  void OpenFallback(int createErr);
  std::string LinkUnnamed();
  void CommitInPlace();
  void WriteOverOldFile();
  void CopyIntoWorkFile();
  void TakeOverMetadata();
  void OpenOldForComparison();
  void BecomeDraft();
  bool EqualsOld(int fromFd, std::uint64_t offset, std::uint64_t length);
  bool EqualsOld(const char* data, std::size_t n);
  void WriteDeferredBytes();
  void KeepDraftSmall();

  int fd_ = -1;
  std::string target_;          // the path renamed over (links resolved unless replaced themselves)
  std::string dir_;
  std::string siblingName_;     // a named sibling where no unnamed file could be made
  std::string workName_;        // the work file of the in-place fallback
  bool unnamed_ = false;
  bool inPlace_ = false;
  bool hasOld_ = false;
  struct stat old_ {};          // metadata to take over, when hasOld_
  std::uint64_t size_ = 0;
  ReplaceRules rules_;
  std::string given_;           // the name as the caller gave it
  // The file's present content, to compare with: while every byte so far
  // equals it (same_), nothing has been written to fd_ yet.
  int oldFd_ = -1;
  std::uint64_t oldSize_ = 0;
  bool same_ = false;
  bool draft_ = false;          // a dry run's draft: fd_ is in memory or in the work directory
  bool draftOnDisk_ = false;
};

}  // namespace platform
