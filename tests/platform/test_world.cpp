// The test main of every in-process test program: it pins the world once for
// the process and again before each test, so the tests of a program pass in
// any order and whatever ran before them.
#include "platform/test_world.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/runchanges.h"
#include "platform/scratch_dir.h"

namespace testworld {

namespace {

namespace console = platform::console;

std::string& ConsoleBuffer() {
  static std::string buffer;
  return buffer;
}

class World : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    Pin();
    platform::SetChangeModes({});   // no dry run, no record of changes
    console::Init();
    ReleaseConsole();
  }
  void OnTestEnd(const testing::TestInfo&) override { ReleaseConsole(); }
};

}  // namespace

const std::string& Home() {
  static const ScratchDir home;
  static const std::string path = home.path().string();
  return path;
}

void Pin() {
  std::vector<std::string> locale;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).substr(0, 3) == "LC_") locale.emplace_back(*e, std::string_view(*e).find('='));
  for (const auto& name : locale) unsetenv(name.c_str());
  setenv("LANG", kLocale, 1);
  setenv("TZ", kTimeZone, 1);
  tzset();
  for (const char* name : {"TERM", "NO_COLOR", "TEMP", "TMP"}) unsetenv(name);
  setenv("COLUMNS", std::to_string(kColumns).c_str(), 1);
  setenv("LINES", std::to_string(kRows).c_str(), 1);
  setenv("HOME", Home().c_str(), 1);
}

void ReleaseConsole() {
  ConsoleBuffer().clear();
  console::CaptureForTests(console::Sink::Plain, &ConsoleBuffer(), kRows);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) old_ = old;
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_, old_->c_str(), 1);
  else
    unsetenv(name_);
}

}  // namespace testworld

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testworld::Pin();
  testing::UnitTest::GetInstance()->listeners().Append(new testworld::World);
  return RUN_ALL_TESTS();
}
