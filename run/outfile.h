// The one buffered output file of the program: rewrites, appends and export
// targets collect up to 63,999 bytes in memory and go out in one block.
#pragma once

#include <cstdint>
#include <string_view>

namespace driver {

constexpr std::uint32_t kOutBlockSize = 63999;

// Creates the file, or empties an existing one.
void OutCreate(std::string_view name);
// Creates TempFileName anew as a work file: the run's previous temporary file
// is deleted, the new one is created exclusively and owner-only; a name taken
// by someone else's entry makes new work-file names be drawn.
void OutCreateTemp();
// Opens the file for writing at its end, creating it when missing.
void OutOpenAppend(std::string_view name);
// Appends the bytes; a text never straddles two block writes.
void OutWrite(std::string_view text);
void OutFlush();
// Flushes, gives the buffer back and closes the file.
void OutClose();
bool OutIsOpen();

}  // namespace driver
