// The pinned world every fuzz target runs in: a private directory for its
// files that is removed at exit, a fixed environment, the screen captured as plain
// text, and the input split into the few fields a target reads.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/scratch_dir.h"
#include "run/runstate.h"
#include "screen/screen.h"
#include "support/log.h"
#include "textstore/textbase.h"

namespace fuzzworld {

// A broken property is a fault like a crash: say which and stop, so that
// libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                       \
  do {                                                                         \
    if (!(cond)) {                                                             \
      std::fprintf(stderr, "property broken: %s (%s:%d)\n", #cond, __FILE__,   \
                   __LINE__);                                                  \
      std::abort();                                                            \
    }                                                                          \
  } while (0)

inline std::string& Screen() {
  static std::string screen;
  return screen;
}

// Made at the first use and removed at exit.
inline const std::filesystem::path& Directory() {
  static const testworld::ScratchDir dir;
  return dir.path();
}

// A file of the private directory by its full name.
inline std::string PathOf(const std::string& name) { return (Directory() / name).string(); }

// Once per process. The working directory stays: libFuzzer reads the files
// of its corpus directories by their names while it runs them.
inline void Enter() {
  Directory();
  unsetenv("TEMP");
  setenv("TZ", "UTC", 1);
  setenv("LANG", "C", 1);
  setenv("NO_COLOR", "1", 1);
  platform::console::CaptureForTests(platform::console::Sink::Plain, &Screen());
}

// Before each input: the start of a run, an empty text base, a blank screen.
inline void Reset() {
  static const bool entered = (Enter(), true);
  (void)entered;
  run::ResetRunState();
  run::IndexFileName = PathOf("QUENDAL.NDX");
  run::TempFileName = PathOf("QUENDAL.TMP");
  xLog::ResetLog();
  if (xText::IsOpen()) xText::CloseTextBase();
  xText::ReleaseTextIndex();
  xText::ResetTextBase();
  xText::SetMemoryIndex(true);
  Screen().clear();
  xCrt::InitScreen();
}

// Reads the input front to back: single bytes for choices, then text fields
// separated by a zero byte; what is missing reads as zero or empty.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    return b;
  }
  std::string Field() {
    const std::size_t zero = rest_.find('\0');
    std::string field(rest_.substr(0, zero));
    rest_.remove_prefix(zero == std::string_view::npos ? rest_.size() : zero + 1);
    return field;
  }
  std::string Rest() {
    std::string all(rest_);
    rest_ = {};
    return all;
  }

 private:
  std::string_view rest_;
};

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

}  // namespace fuzzworld
