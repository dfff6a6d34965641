// What the tests of the host layer share: a fresh directory of their own,
// small file helpers, the exit code a run-time error ends with, and a
// file-size limit for one scope.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/scratch_dir.h"

namespace hosttest {

namespace fs = std::filesystem;

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs f and gives the exit code it ended the run with, -1 when it returned.
// What it wrote to standard error goes to *err, or nowhere.
inline int ExitCodeOf(const std::function<void()>& f, std::string* err = nullptr) {
  testing::internal::CaptureStderr();
  int code = -1;
  try {
    f();
  } catch (const platform::ProgramExit& e) {
    code = e.code;
  }
  const std::string written = testing::internal::GetCapturedStderr();
  if (err != nullptr) *err = written;
  return code;
}

// A fresh directory for each test.
class HostTest : public ::testing::Test {
 protected:
  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  // Entries of the directory apart from the given ones: leftovers of a replacement.
  std::vector<std::string> EntriesIn(const std::string& dir) const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testworld::ScratchDir scratch_;
  const std::string dir_ = scratch_.path().string();
};

// Sets the soft file-size limit for one scope; writes beyond it fail with
// EFBIG after a partial write instead of killing the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

}  // namespace hosttest
