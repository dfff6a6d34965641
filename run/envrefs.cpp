// Environment references: names are looked up as the run's environment holds
// them, and a replaced value is scanned again.
#include "run/envrefs.h"

#include <string_view>

#include "platform/process.h"
#include "run/messages.h"
#include "support/strings.h"

namespace run {

namespace {

// The value of an environment variable, names compared without regard to the
// case of a-z and on their first 31 characters only.
std::string LookupEnvironment(const std::string& name) {
  auto key = [](std::string_view s) {
    std::string k(s.substr(0, 31));
    for (char& c : k)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return k;
  };
  std::string wanted = key(name);
  for (const std::string& entry : platform::Environment()) {
    auto eq = entry.find('=');
    if (eq == std::string::npos) continue;
    if (key(std::string_view(entry).substr(0, eq)) == wanted) return entry.substr(eq + 1);
  }
  return "";
}

}  // namespace

void ExpandEnvironmentRefs(std::string& text, std::size_t capacity) {
  const std::string original = text;
  // Replaced text is scanned again, so a value may bring in references of its
  // own; the bound ends a value that brings back its own reference.
  constexpr int kMaxReplacements = 64;
  for (int round = 0; xConvert::CountChar(text, '%') >= 2; ++round) {
    if (round == kMaxReplacements) return;
    std::size_t p = text.find('%');
    std::size_t q = text.find('%', p + 1);
    std::string name = text.substr(p + 1, q - p - 1);
    std::string value = LookupEnvironment(name);
    if (value.empty()) {
      ShowWarningLine("Warnung: Enviroment Variable " + name + " nicht gefunden !");
      text = original;
      return;
    }
    text = text.substr(0, p) + value + text.substr(q + 1);
    if (text.size() > capacity) text.resize(capacity);
  }
}

}  // namespace run
