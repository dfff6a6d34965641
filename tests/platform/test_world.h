// The world every in-process test starts in, whatever the shell that runs the
// tests holds: locale, time zone, terminal, home and temp directories, screen
// size, and the console caught in memory. The test main pins it before each
// test; a test that needs another world changes it for its own scope only.
#pragma once

#include <optional>
#include <string>

namespace testworld {

inline constexpr const char* kLocale = "C";
inline constexpr const char* kTimeZone = "UTC";
inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

// LANG=C without any LC_ variable, TZ=UTC, no TERM or NO_COLOR, no TEMP or
// TMP, COLUMNS and LINES of the screen, and HOME in the world's own directory.
void Pin();

// The directory HOME points to, made for this test process.
const std::string& Home();

// Hands the console back to the world: plain output of kRows rows, caught in
// a buffer the world owns. A fixture that caught the console in a string of
// its own calls this before the string goes away.
void ReleaseConsole();

// Sets an environment variable (or removes it, for a null value) for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace testworld
