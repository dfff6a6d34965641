// The INI file tests' fixture, on top of the pinned test world: a fresh
// working directory, work files inside it, default run state, an empty text
// base and the screen captured as plain text.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/scratch_dir.h"
#include "platform/test_world.h"
#include "run/runstate.h"
#include "screen/screen.h"
#include "support/cp437.h"
#include "support/log.h"
#include "textstore/textbase.h"

namespace testfix {

// A fixture written with LF, given another line end: every table runs on
// both kinds of file.
inline std::string WithLineEnd(const std::string& lf, const std::string& lineEnd) {
  std::string out;
  for (char c : lf) out += c == '\n' ? lineEnd : std::string(1, c);
  return out;
}

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);

    run::ResetRunState();
    run::IndexFileName = (dir_ / "QUENDAL.NDX").string();
    run::TempFileName = (dir_ / "INI-TEST.TMP").string();
    xLog::ResetLog();
    xText::ResetTextBase();
    xText::SetMemoryIndex(true);
    platform::console::CaptureForTests(platform::console::Sink::Plain, &screen_);
    xCrt::InitScreen();
  }

  void TearDown() override {
    testworld::ReleaseConsole();
    if (xText::IsOpen()) xText::CloseTextBase();
    xText::ReleaseTextIndex();
    std::filesystem::current_path(oldDir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories((dir_ / name).parent_path());
    std::ofstream f(dir_ / name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string Read(const std::string& name) const {
    std::ifstream f(dir_ / name, std::ios::binary);
    if (!f) return "<missing>";
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

  static unsigned Mode(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }

  // Tokens 1, 2, 3 ... of a call; the rest are emptied.
  static void SetTokens(std::initializer_list<std::string> tokens) {
    for (auto& t : run::Tokens) t.clear();
    int i = 1;
    for (const auto& t : tokens) run::Tokens[static_cast<std::size_t>(i++)] = t;
  }

  // The screen lines written since the last call, as a person reads them.
  std::vector<std::string> TakeScreenLines() {
    std::vector<std::string> lines;
    std::istringstream in(screen_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    screen_.clear();
    return lines;
  }

  // A code page 437 text as the plain screen shows it.
  static std::string Shown(const std::string& cp437) { return xConvert::ToDisplayUtf8(cp437); }

  std::string screen_;

 private:
  std::filesystem::path oldDir_;
  testworld::ScratchDir scratch_;
  const std::filesystem::path dir_ = scratch_.path();
};

}  // namespace testfix
