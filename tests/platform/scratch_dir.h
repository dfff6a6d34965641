// A fresh directory of its own for a test, a fixture or a whole test process.
// Its name has a fixed length, so a path shown on the screen wraps the same
// way in every run; others may traverse it, so a test may drop privileges in
// it; and it goes away with all it holds, also where a test took the rights
// of a subdirectory away. Header only: the fuzz targets use it too.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace testworld {

class ScratchDir {
 public:
  // Made in `parent`, by default the temp directory.
  explicit ScratchDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
    std::string pattern = (parent / "quendal-tmp-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory like " + pattern);
    chmod(pattern.c_str(), 0755);
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
      if (e.is_directory() && !e.is_symlink()) chmod(e.path().c_str(), 0755);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The full name of an entry.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace testworld
