// The one buffered output file of the program: new versions of INI files,
// export targets and block files collect up to 63,999 bytes in memory and go
// out in one block; unchanged bytes of an old file are copied by the kernel.
#pragma once

#include <cstdint>
#include <functional>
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
// Fresh names for work files, one per call.
using WorkNameDrawer = std::function<std::string()>;
// Creates a work file exclusively and owner-only under a name drawn from
// `draw` (another one while a name is taken): the next state of a batch
// group's working copy, never flushed to disk. OutCommit closes it; the
// caller gives it its place (OutWorkFile names it).
void OutCreateWork(const WorkNameDrawer& draw);
// The next state of a batch group's working copy in memory: the bytes go
// into `into`, emptied first with its room kept. Content that would grow
// beyond `atMost` bytes moves on into a work file as OutCreateWork makes one,
// so memory stays bounded whatever the size of the file.
void OutCreateMemory(std::string& into, std::uint64_t atMost, const WorkNameDrawer& draw);
// The work file of OutCreateWork or OutCreateMemory; empty while the content
// is in memory.
const std::string& OutWorkFile();
// Whether the content goes to memory (OutCreateMemory, not moved on).
bool OutInMemory();
// Drops the content of OutCreateWork or OutCreateMemory not yet committed,
// its work file deleted; anything else is left alone.
void OutAbandonWork();
// Appends `length` bytes of `in` from `offset` on, copied by the kernel where it can.
void OutCopyFrom(xDos::InFile& in, std::uint64_t offset, std::uint64_t length);
// Appends the bytes; a text never straddles two block writes.
void OutWrite(std::string_view text);
void OutFlush();
// Flushes and puts the new version in place of its target.
void OutCommit();
// Flushes, gives the buffer back and closes the file; a version not yet
// committed is dropped, its target unchanged.
void OutClose();
bool OutIsOpen();

}  // namespace run
