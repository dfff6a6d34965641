// Runs the real binary in a temporary directory with a pinned environment and
// collects its exit code, standard output and standard error.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

struct Result {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A fresh directory of a name of fixed length, by default in the system temp
// directory, removed at destruction.
class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Names of the entries in the directory, sorted.
  std::vector<std::string> list() const;

 private:
  std::filesystem::path path_;
};

// The path the tests start quendal by: a link to the built binary in a
// directory of fixed length, made once per test process. The program counts
// its own path name (the 125-character warning, the room of an exported
// variable), so the depth of the build directory must not change a result.
const std::string& Binary();

// Runs quendal with args in dir. The environment holds only PATH, HOME=dir,
// LANG=C.UTF-8, TZ=UTC and the extra variables (which may replace those); standard input is `input`
// (empty: end of input at once), standard output and error are pipes.
Result Run(const TempDir& dir, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env = {}, const std::string& input = "");

// Runs any program (argv[0] a path) the same way; for wrappers such as a
// shell that sets a limit before it starts quendal.
Result RunProgram(const TempDir& dir, const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env = {}, const std::string& input = "");

// Output lines without the banner (the first two lines) and the run summary.
std::vector<std::string> Lines(const std::string& out);

// True when an output line shows an error ("Fehler: ") or, under /Q, the
// notice that errors went to the error file. A run without batch warnings
// exits non-zero exactly when this holds; the exact numbers have tests of
// their own.
bool ShowsError(const std::string& out);

// Writes TEST.INI, runs quendal TEST.INI with args and gives Lines(out); the
// exit code must agree with ShowsError and standard error stay empty.
std::vector<std::string> RunOn(const TempDir& dir, const std::string& before, std::vector<std::string> args,
                               const std::map<std::string, std::string>& env = {});

// The status line of a loaded INI file with sections; without a name, TEST.INI.
std::string Status(const std::string& name, int lines, int sections);
std::string Status(int lines, int sections);

// Records of the log or the error file without their date and time.
std::vector<std::string> Records(const std::string& bytes);

// `glyph` n times, and the rules of the batch header and of each batch line
// (79 times code 205 and code 196, in UTF-8).
inline std::string Repeat(const std::string& glyph, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}
inline const std::string kDoubleRule = Repeat("\xE2\x95\x90", 79);
inline const std::string kSingleRule = Repeat("\xE2\x94\x80", 79);

// How often `part` occurs in `text`, overlapping occurrences too.
int Count(const std::string& text, const std::string& part);

// Why strace cannot fail or kill a system call of a run here (not installed,
// or tracing not allowed); empty when it can. Tests that need it skip with
// this reason.
std::string StraceUnavailable();
// Runs quendal with args under strace (-f and `options`, such as "-o", FILE
// or "-e", "inject=..."), as Run does. The sanitizers' leak check, which
// cannot work under a tracer, is off.
Result RunTraced(const TempDir& dir, const std::vector<std::string>& options, const std::vector<std::string>& args);

}  // namespace e2e
