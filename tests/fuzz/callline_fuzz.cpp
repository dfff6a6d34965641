// The call line: the tokenizer and the command recognition with its option
// scan and environment references, on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/commands.h"
#include "engine/commandtable.h"
#include "run/runstate.h"
#include "world.h"

namespace {

bool InTable(const engine::CommandEntry* entry) {
  if (entry == nullptr) return true;   // none
  for (const engine::CommandEntry& c : engine::CommandTable())
    if (&c == entry) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // References that resolve, chain, refer to themselves and run long.
  setenv("QF_SHORT", "v", 1);
  setenv("QF_CHAIN", "%QF_SHORT%x", 1);
  setenv("QF_SELF", "a%QF_SELF%b", 1);
  setenv("QF_LONG", std::string(300, 'L').c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzworld::Reset();
  const std::string line(reinterpret_cast<const char*>(data), size);
  run::TokenizeCallLine(line);

  FUZZ_CHECK(run::LastCallLine == line);
  FUZZ_CHECK(run::Tokens[0].empty());
  std::string joined;
  for (int i = 1; i <= run::kTokenCount; ++i) {
    const std::string& token = run::Token(i);
    FUZZ_CHECK(token.size() <= 255);
    FUZZ_CHECK(token.find('"') == std::string::npos);
    joined += (i > 1 ? " " : "") + token;
  }
  // Without quotes, no long token and at most 20 tokens, the blanks give the line back.
  if (line.find('"') == std::string::npos) {
    std::size_t blanks = 0, run = 0, longest = 0;
    for (char c : line) {
      run = c == ' ' ? 0 : run + 1;
      longest = std::max(longest, run);
      blanks += c == ' ';
    }
    if (blanks < run::kTokenCount && longest <= 255)
      FUZZ_CHECK(joined.substr(0, line.size()) == line &&
                 joined.find_first_not_of(' ', line.size()) == std::string::npos);
  }

  const engine::CommandEntry* command = driver::ParseCommand();
  const run::RunState& state = run::State;
  FUZZ_CHECK(InTable(command));
  FUZZ_CHECK(state.firstOptionToken >= 1 && state.firstOptionToken <= 6);
  FUZZ_CHECK(state.fileMode == run::kOneIniFile || state.fileMode == run::kIniList);
  FUZZ_CHECK(run::Options.maxActions != 0);
  for (int i = 1; i <= run::kTokenCount; ++i) FUZZ_CHECK(run::Token(i).size() <= 255);
  return 0;
}
