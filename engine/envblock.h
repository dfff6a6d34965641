// The environment block that ZXE writes into: NAME=value strings, each ended
// by a zero byte, closed by an empty string. On this host it is kept in a
// block file that the calling shell imports after the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The block file has no memory address; its segment figure is always 0.
constexpr std::uint16_t kMasterEnvironmentSegment = 0;
constexpr std::uint16_t kDefaultEnvironmentSize = 4096;
constexpr std::uint16_t kMaxEnvironmentSize = 32768;

// The figures of the block; its size is at most 32,768, so they fit 16 bits.
struct EnvironmentInfo {
  std::uint16_t segment = kMasterEnvironmentSegment;
  std::uint16_t size = 0;   // bytes of the block
  std::uint16_t used = 0;   // offset of the first two zero bytes in a row, plus 2
  std::uint16_t free = 0;   // size - used
};

// The figures of a block; the block's size is block.size(). A block that
// holds no two zero bytes in a row counts as used up to its end.
EnvironmentInfo GetMasterEnvironmentInfo(std::string_view block);

// The name as it is stored: a-z in capitals, every other byte unchanged.
std::string VariableName(std::string_view name);

// Adds NAME=value or replaces the string that begins with NAME= (the name in
// capitals, a-z only). False, and the block unchanged, when the value does
// not fit or when the strings are not closed within the block.
bool SetMasterVariable(std::string& block, std::string_view name, std::string_view value);
// The least block size at which SetMasterVariable stores NAME=value in the
// block: the bytes it writes and moves, counted as it counts them; the
// largest size_t for a block whose strings are not closed.
std::size_t BlockSizeToStore(std::string_view block, std::string_view name, std::string_view value);

// The block file: QUENDAL_ENV, or QUENDAL.ENV in the current directory.
std::string MasterEnvironmentFile();
// QUENDAL_ENVSIZE as a decimal number of bytes; larger values give 32,768,
// a missing, zero or unreadable value 4,096.
std::uint16_t MasterEnvironmentSize();
// The block as it stands in the file, cut or filled with zero bytes to the
// size; a missing file is an empty block.
std::string LoadMasterEnvironment();
// Writes the strings and the closing empty string of the block so that the
// file is replaced in one step.
void SaveMasterEnvironment(const std::string& block);

// The value the block holds for the name (compared as VariableName stores
// it), empty when it holds none.
std::string BlockValue(std::string_view block, std::string_view name);

// The space figure of one variable: its name and value, less the value the
// block holds for it now. A value that shrinks needs nothing: the figure
// stops at 0 instead of wrapping around as a 16-bit figure would, which
// would refuse a shorter value for want of room.
std::int32_t EnvironmentNeed(std::string_view name, std::string_view value, std::string_view currentValue);

// What became of a line that ZXE exports.
enum class VariableOutcome {
  kStored,
  kNotStored,    // no name, or refused by a space test: it counts as exported all the same
  kStoreFailed,  // refused by the store itself, an error: it does not count
};

// ZXE for one line: splits it at the separator, shows the block figures,
// runs the space tests and stores the variable in the block file. A line
// that holds a zero byte is refused with an error line.
VariableOutcome SetVariableFromLine(const std::string& line);

// SetVariableFromLine on a block in memory.
VariableOutcome SetVariableInBlock(std::string& block, const std::string& line);

}  // namespace engine
