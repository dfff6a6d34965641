// The wildcard matcher on any pattern, text and pair of wildcard characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/wildcard.h"
#include "run/runstate.h"
#include "support/strings.h"
#include "world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzworld::Reset();
  fuzzworld::Input in(data, size);
  // Mostly the usual pair; sometimes any byte, zero (switched off) included.
  const std::uint8_t choice = in.Byte();
  const char oneChar = choice & 1 ? static_cast<char>(in.Byte()) : '#';
  const char anyRun = choice & 2 ? static_cast<char>(in.Byte()) : '?';
  const std::string pattern = in.Field();
  const std::string text = in.Rest();

  bool faulty = true;
  const bool match = engine::WildcardMatchWith(pattern, text, oneChar, anyRun, &faulty);
  FUZZ_CHECK(engine::WildcardMatchWith(pattern, text, oneChar, anyRun, nullptr) == match);

  const auto runs = anyRun == '\0' ? 0 : std::count(pattern.begin(), pattern.end(), anyRun);
  FUZZ_CHECK(faulty == (runs >= 4));
  if (faulty) FUZZ_CHECK(match == (pattern == text));
  const bool plain = runs == 0 && (oneChar == '\0' || pattern.find(oneChar) == std::string::npos);
  if (plain) FUZZ_CHECK(match == (pattern == text));

  // The run options' pair gives the same answer and announces a faulty pattern.
  run::Options.wildcardFirst = oneChar;
  run::Options.wildcardSecond = anyRun;
  FUZZ_CHECK(engine::WildcardMatch(pattern, text) == match);
  FUZZ_CHECK(fuzzworld::Screen().empty() != faulty);
  // The line test folds both sides its own way; its answer is that of the
  // folded pair, also on a second line under the same pattern.
  for (const std::string& line : {text, text + "x"}) {
    const bool folded = engine::WildcardMatch(xConvert::UpperCase(pattern), xConvert::UpperCase(line));
    FUZZ_CHECK(engine::LineMatches(pattern, line) == folded);
  }
  return 0;
}
