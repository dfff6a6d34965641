// The environment block of ZXE as operations on bytes, and the block file
// that stands in for the calling shell's environment.
#include "engine/envblock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/process.h"
#include "run/outfile.h"
#include "run/runstate.h"
#include "support/dos.h"

namespace engine {

namespace {

constexpr std::size_t kUnclosed = std::string::npos;

// The offset of the zero byte that closes the list (the empty string), or
// kUnclosed when a string or the list runs past the block. Each string that
// begins with key is reported to onMatch with its offset and length, zero
// byte included.
template <typename OnMatch>
std::size_t WalkStrings(std::string_view block, std::string_view key, OnMatch onMatch) {
  std::size_t off = 0;
  while (off < block.size() && block[off] != '\0') {
    const std::size_t zero = block.find('\0', off);
    if (zero == std::string_view::npos) return kUnclosed;
    if (!key.empty() && block.substr(off, key.size()) == key) onMatch(off, zero - off + 1);
    off = zero + 1;
  }
  return off < block.size() ? off : kUnclosed;
}

}  // namespace

std::string VariableName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

EnvironmentInfo GetMasterEnvironmentInfo(std::string_view block) {
  EnvironmentInfo info;
  info.size = static_cast<std::uint16_t>(std::min<std::size_t>(block.size(), 0xFFFF));
  info.used = info.size;
  for (std::size_t d = 0; d + 1 < info.size; ++d) {
    if (block[d] == '\0' && block[d + 1] == '\0') {
      info.used = static_cast<std::uint16_t>(d + 2);
      break;
    }
  }
  info.free = static_cast<std::uint16_t>(info.size - info.used);
  return info;
}

namespace {

// Where NAME=value goes in a block, and how large the block must be for it.
struct Placement {
  std::string entry;              // NAME=value and its zero byte
  std::size_t end = kUnclosed;    // the closing zero byte, kUnclosed for an unclosed block
  std::size_t found = kUnclosed;  // the string NAME=... it replaces, kUnclosed for none
  std::size_t old = 0;            // that string's length, zero byte included
  std::size_t required = std::numeric_limits<std::size_t>::max();
};

Placement Place(std::string_view block, std::string_view name, std::string_view value) {
  Placement p;
  const std::string key = VariableName(name) + "=";
  p.entry = key + std::string(value) + '\0';
  p.end = WalkStrings(block, key, [&](std::size_t off, std::size_t len) {
    p.found = off;
    p.old = len;
  });
  // An unclosed block has no place where a string could safely go.
  if (p.end == kUnclosed) return p;
  p.required = p.end + value.size();
  // A new string goes at the end with its zero byte and a zero word behind
  // it; a longer one moves the rest of the list and the two bytes behind its
  // end up.
  if (p.found == kUnclosed)
    p.required = std::max(p.required, p.end + p.entry.size() + 3);
  else if (p.entry.size() > p.old)
    p.required = std::max(p.required, p.end + (p.entry.size() - p.old) + 3);
  return p;
}

}  // namespace

std::size_t BlockSizeToStore(std::string_view block, std::string_view name, std::string_view value) {
  return Place(block, name, value).required;
}

bool SetMasterVariable(std::string& block, std::string_view name, std::string_view value) {
  Placement p = Place(block, name, value);
  const std::size_t size = block.size();
  if (p.required > size) return false;
  std::string& entry = p.entry;
  const std::size_t end = p.end, found = p.found, old = p.old;

  if (found == kUnclosed) {
    entry.append(3, '\0');
    block.replace(end, entry.size(), entry);
    return true;
  }

  if (entry.size() > old) {
    const std::size_t grow = entry.size() - old;
    std::memmove(block.data() + found + grow, block.data() + found, end - found + 3);
  } else if (entry.size() < old) {
    const std::size_t shrink = old - entry.size();
    std::memmove(block.data() + found, block.data() + found + shrink, size - found - shrink);
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(size - shrink), block.end(), '\0');
  }
  block.replace(found, entry.size(), entry);
  return true;
}

std::string MasterEnvironmentFile() {
  const std::string name = platform::GetEnv("QUENDAL_ENV");
  return name.empty() ? std::string("QUENDAL.ENV") : name;
}

std::uint16_t MasterEnvironmentSize() {
  const std::string text = platform::GetEnv("QUENDAL_ENVSIZE");
  if (text.empty()) return kDefaultEnvironmentSize;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kDefaultEnvironmentSize;
    value = std::min<std::uint32_t>(value * 10 + static_cast<std::uint32_t>(c - '0'), kMaxEnvironmentSize);
  }
  return value == 0 ? kDefaultEnvironmentSize : static_cast<std::uint16_t>(value);
}

std::string LoadMasterEnvironment() {
  const std::string name = MasterEnvironmentFile();
  std::string block;
  if (xDos::FileSizeOf(name) >= 0) block = xDos::ReadWholeFile(name);
  // A longer file is cut to the size. Its strings then either end within the
  // block, and what lies behind them is no part of it, or they run past the
  // cut: such a block never fits a variable, so the file is never rewritten.
  block.resize(MasterEnvironmentSize(), '\0');
  return block;
}

void SaveMasterEnvironment(const std::string& block) {
  const std::size_t end = WalkStrings(block, "", [](std::size_t, std::size_t) {});
  const std::size_t length = end == kUnclosed ? block.size() : end + 1;
  // A whole new file replaces the old one, so a reader never sees half a block;
  // a write-protected block file is refused, never replaced.
  xDos::ReplaceRules rules;
  rules.refuseReadOnly = true;
  run::OutCreateVersion(MasterEnvironmentFile(), rules);
  run::OutWrite(std::string_view(block).substr(0, length));
  run::OutCommit();
}

std::string BlockValue(std::string_view block, std::string_view name) {
  const std::string key = VariableName(name) + "=";
  std::string value;
  WalkStrings(block, key, [&](std::size_t off, std::size_t len) {
    value = std::string(block.substr(off + key.size(), len - key.size() - 1));
  });
  return value;
}

std::int32_t EnvironmentNeed(std::string_view name, std::string_view value, std::string_view currentValue) {
  auto len = [](std::size_t n) { return static_cast<std::int64_t>(n); };
  const std::int64_t need = len(name.size()) + len(value.size()) - len(currentValue.size());
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(need, 0, INT32_MAX));
}

}  // namespace engine
