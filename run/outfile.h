// The one buffered output file of the program: new versions of INI files,
// export targets and block files collect up to 63,999 bytes in memory and go
// out in one block; unchanged bytes of an old file are copied by the kernel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/dos.h"

namespace run {

constexpr std::uint32_t kOutBlockSize = 63999;

// Creates the file, or empties an existing one: a plain output such as a device.
void OutCreate(std::string_view name);
// Starts a new version of `target`: nothing changes at the name until
// OutCommit, and a run that ends before leaves no trace. Where the version
// has to be written over the old file, the content is first kept complete in
// the temporary work file (TempFileName, new names drawn when taken).
void OutCreateVersion(std::string_view target, xDos::ReplaceRules rules = {});
// One state of a batch group's working copy: its bytes in memory, or an
// unnamed work file in the work-file directory once it is on disk (never
// flushed: it is no file anybody keeps).
struct WorkCopy {
  std::string bytes;
  xDos::OutFile file;
  bool OnDisk() const { return file.IsOpen(); }
};
// Starts the next state of a working copy, which the output file holds until
// OutTakeWorkCopy. The bytes go into the room of `room` (emptied first, its
// capacity kept) while they stay within `atMost`; content that would grow
// beyond, and all of it when `onDisk`, goes into an unnamed work file, so
// memory stays bounded whatever the size of the file.
void OutCreateWorkCopy(WorkCopy room, std::uint64_t atMost, bool onDisk);
// After OutCommit: the state written, handed over.
WorkCopy OutTakeWorkCopy();
// Whether the content goes to memory (a working copy, not moved on).
bool OutInMemory();
// Drops a working copy's state not yet taken; anything else is left alone.
void OutAbandonWork();
// Appends `length` bytes of `in` from `offset` on, copied by the kernel where it can.
void OutCopyFrom(xDos::InFile& in, std::uint64_t offset, std::uint64_t length);
// Appends the bytes; a text never straddles two block writes.
void OutWrite(std::string_view text);
void OutFlush();
// Whether committing would change the target: false when the new version is
// byte for byte the target's content (OutCommit then leaves it alone).
bool OutChangesTarget();
// Flushes and puts the new version in place of its target.
void OutCommit();
// Flushes, gives the buffer back and closes the file; a version not yet
// committed is dropped, its target unchanged.
void OutClose();
bool OutIsOpen();

}  // namespace run
