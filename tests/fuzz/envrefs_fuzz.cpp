// %NAME% references on any text and any capacity.
#include <cstddef>
#include <cstdint>
#include <string>

#include "run/envrefs.h"
#include "world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QF_SHORT", "v", 1);
  setenv("qf_lower", "w", 1);   // names are compared without regard to case
  setenv("QF_EMPTY", "", 1);
  setenv("QF_PERCENT", "%", 1);
  setenv("QF_CHAIN", "%QF_SHORT%x", 1);
  setenv("QF_SELF", "a%QF_SELF%b", 1);
  setenv("QF_TWICE", "%QF_TWICE%%QF_TWICE%", 1);
  setenv("QF_LONG", std::string(300, 'L').c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzworld::Reset();
  fuzzworld::Input in(data, size);
  // Capacities from 0 up to well past the 255 of a token.
  const std::size_t capacity = in.Byte() * 4u;
  const std::string original = in.Rest();
  std::string text = original;
  run::ExpandEnvironmentRefs(text, capacity);

  const bool warned = !fuzzworld::Screen().empty();
  if (warned) FUZZ_CHECK(text == original);
  // Text that came back changed was expanded, and expansion keeps to the capacity.
  if (text != original) FUZZ_CHECK(text.size() <= capacity);
  if (original.find('%') == std::string::npos) FUZZ_CHECK(text == original && !warned);
  return 0;
}
