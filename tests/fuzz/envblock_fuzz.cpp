// The environment block operations on any block, name and value, checked
// against the block read as a list of strings.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/envblock.h"
#include "run/runstate.h"
#include "world.h"

namespace {

// The strings before the closing empty string, or nothing when the list runs
// past the block.
std::optional<std::vector<std::string>> Strings(const std::string& block) {
  std::vector<std::string> out;
  std::size_t off = 0;
  while (off < block.size() && block[off] != '\0') {
    const std::size_t zero = block.find('\0', off);
    if (zero == std::string::npos) return std::nullopt;
    out.push_back(block.substr(off, zero - off));
    off = zero + 1;
  }
  if (off >= block.size()) return std::nullopt;
  return out;
}

void CheckInfo(const std::string& block) {
  const engine::EnvironmentInfo info = engine::GetMasterEnvironmentInfo(block);
  FUZZ_CHECK(info.segment == engine::kMasterEnvironmentSegment);
  FUZZ_CHECK(info.size == std::min<std::size_t>(block.size(), 0xFFFF));
  FUZZ_CHECK(info.used <= info.size && info.free == info.size - info.used);
}

// SetMasterVariable on a closed list: the last string of the name is
// replaced, or the string is added, and every other string stays in order.
void CheckSet(const std::string& before, const std::string& name, const std::string& value) {
  std::string block = before;
  const bool set = engine::SetMasterVariable(block, name, value);
  FUZZ_CHECK(set == (engine::BlockSizeToStore(before, name, value) <= before.size()));
  FUZZ_CHECK(block.size() == before.size());
  if (!set) {
    FUZZ_CHECK(block == before);
    return;
  }
  const auto old = Strings(before);
  const auto now = Strings(block);
  FUZZ_CHECK(old.has_value() && now.has_value());
  if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) return;
  const std::string key = engine::VariableName(name) + "=";
  std::vector<std::string> expected = *old;
  std::size_t last = expected.size();
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (expected[i].starts_with(key)) last = i;
  if (last == expected.size())
    expected.push_back(key + value);
  else
    expected[last] = key + value;
  FUZZ_CHECK(*now == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzworld::Reset();
  fuzzworld::Input in(data, size);
  const std::uint8_t choice = in.Byte();
  const std::string name = in.Field();
  const std::string value = in.Field();
  const std::string currentValue = in.Field();
  std::string block = in.Rest();
  // Bit 0 fills the block with zero bytes to the size of a real block.
  if (choice & 1 && block.size() < 512) block.resize(512, '\0');

  const std::string upper = engine::VariableName(name);
  FUZZ_CHECK(upper.size() == name.size());
  for (std::size_t i = 0; i < name.size(); ++i)
    FUZZ_CHECK(upper[i] == (name[i] >= 'a' && name[i] <= 'z' ? name[i] - 'a' + 'A' : name[i]));

  CheckInfo(block);
  CheckSet(block, name, value);
  CheckSet(block, name, "");

  FUZZ_CHECK(engine::EnvironmentNeed(name, value, currentValue) >= 0);
  // What the block holds for a name stands in it as one whole string.
  const std::string held = engine::BlockValue(block, name);
  if (!held.empty())
    FUZZ_CHECK(block.find(engine::VariableName(name) + "=" + held + std::string(1, '\0')) != std::string::npos);

  // The whole ZXE step on one line: "name=value" with the run's separator.
  run::Options.separator = choice & 2 ? ':' : '=';
  std::string changed = block;
  const std::string line = name + run::Options.separator + value;
  const bool stored = engine::SetVariableInBlock(changed, line) == engine::VariableOutcome::kStored;
  FUZZ_CHECK(changed.size() == block.size());
  if (!stored) FUZZ_CHECK(changed == block);
  CheckInfo(changed);
  return 0;
}
