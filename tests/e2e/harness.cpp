// Process runner for the end-to-end tests.
#include "e2e/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace e2e {

TempDir::TempDir(const std::filesystem::path& parent) {
  std::string pattern = (parent / "quendal-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
  chmod(pattern.c_str(), 0755);   // a run as another user reaches it
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken away the owner's rights on the directory, and then its entries could not
  // be deleted. Errors go to ec because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream f(path_ / name, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write fixture " + name);
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream f(path_ / name, std::ios::binary);
  // A missing file yields a marker instead of an exception, so a comparison fails with a readable
  // value; an empty file yields "".
  if (!f) return "<missing>";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempDir::exists(const std::string& name) const {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(path_ / name, ec));
}

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

void Drain(int outFd, int errFd, int inFd, const std::string& input, Result& r) {
  std::size_t written = 0;
  // With nothing to send, closing the pipe now is what gives the child its end of input.
  if (input.empty() && inFd >= 0) {
    close(inFd);
    inFd = -1;
  }
  char buf[65536];
  // Both outputs are served in one loop, since a child blocked on a full error pipe would never
  // finish its standard output. Pending input does not keep the loop alive.
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (outFd >= 0) { fds[n] = {outFd, POLLIN, 0}; outIdx = n++; }
    if (errFd >= 0) { fds[n] = {errFd, POLLIN, 0}; errIdx = n++; }
    if (inFd >= 0) { fds[n] = {inFd, POLLOUT, 0}; inIdx = n++; }
    if (poll(fds, n, -1) < 0) break;
    auto pump = [&](int idx, int& fd, std::string& into) {
      // End of output can arrive as POLLHUP without POLLIN, so that also leads to a read, which
      // returns 0 and closes the descriptor.
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t got = read(fd, buf, sizeof buf);
      if (got <= 0) { close(fd); fd = -1; } else into.append(buf, static_cast<std::size_t>(got));
    };
    pump(outIdx, outFd, r.out);
    pump(errIdx, errFd, r.err);
    if (inIdx >= 0 && (fds[inIdx].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(inFd, input.data() + written, input.size() - written);
      // A child that exits without reading its input makes the write fail; only the input side is
      // given up, and the outputs are still collected.
      if (put <= 0) { close(inFd); inFd = -1; }
      else {
        written += static_cast<std::size_t>(put);
        if (written == input.size()) { close(inFd); inFd = -1; }
      }
    }
  }
  if (inFd >= 0) close(inFd);
}

}  // namespace

const std::string& Binary() {
  // In /tmp whatever TMPDIR says, so that the length stays the same.
  static const TempDir dir("/tmp");
  static const std::string path = [] {
    const std::string p = dir.file("quendal");
    std::error_code ec;
    // A hard link keeps its own name in /proc/self/exe; across file systems a
    // copy does the same.
    std::filesystem::create_hard_link(QUENDAL_BINARY, p, ec);
    if (ec) std::filesystem::copy_file(QUENDAL_BINARY, p);
    return p;
  }();
  return path;
}

Result Run(const TempDir& dir, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& env, const std::string& input) {
  std::vector<std::string> argv = {Binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(dir, argv, env, input);
}

Result RunProgram(const TempDir& dir, const std::vector<std::string>& argStrings,
                  const std::map<std::string, std::string>& env, const std::string& input) {
  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe(outPipe) || pipe(errPipe) || pipe(inPipe)) throw std::runtime_error("pipe");
  std::map<std::string, std::string> all = {
      {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", dir.path().string()}, {"LANG", "C.UTF-8"}, {"TZ", "UTC"}};
  // A test's own value replaces the pinned one.
  for (const auto& [k, v] : env) all[k] = v;
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : all) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers refer into envStrings, which must not grow or change from here until the exec.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argStrings;
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child must drop its copy of the input pipe's write end, or it would never see end of
    // input.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]}) close(fd);
    // Codes 126 and 127 tell a failed chdir from a failed exec. The chdir comes first, so a
    // relative program path is resolved inside dir.
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held these write ends, Drain would never see the end of the output.
  close(outPipe[1]);
  close(errPipe[1]);
  close(inPipe[0]);
  // Without this, writing to a child that has closed its input would kill the test process instead
  // of returning an error.
  signal(SIGPIPE, SIG_IGN);
  Result r;
  Drain(outPipe[0], errPipe[0], inPipe[1], input, r);
  int status = 0;
  // Waiting comes after draining; the other way round, a child with a full output pipe would never
  // exit.
  waitpid(pid, &status, 0);
  // Death by signal follows the shell's convention: signal 9 gives 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// "T\n\nx\n" gives just "x". The summary goes only if both its first and last line match, so a run
// that ended without one keeps its last lines.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream s(out);
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  // Banner: the title line and one empty line.
  if (lines.size() >= 2) lines.erase(lines.begin(), lines.begin() + 2);
  // Run summary: "Laufzeit: ...", an empty line, "*** Programm Ende ***".
  if (lines.size() >= 3 && lines[lines.size() - 1] == "*** Programm Ende ***" &&
      lines[lines.size() - 3].rfind("Laufzeit: ", 0) == 0)
    lines.resize(lines.size() - 3);
  return lines;
}

bool ShowsError(const std::string& out) {
  std::istringstream s(out);
  std::string line;
  // "Fehler: " counts anywhere in a line, the notice only at its start.
  while (std::getline(s, line))
    if (line.find("Fehler: ") != std::string::npos || line.rfind("Achtung: Es sind Fehler", 0) == 0) return true;
  return false;
}

std::vector<std::string> RunOn(const TempDir& dir, const std::string& before, std::vector<std::string> args,
                               const std::map<std::string, std::string>& env) {
  dir.write("TEST.INI", before);
  args.insert(args.begin(), "TEST.INI");
  const Result r = Run(dir, args, env);
  EXPECT_EQ(r.exitCode != 0, ShowsError(r.out)) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  return Lines(r.out);
}

std::string Status(const std::string& name, int lines, int sections) {
  return "Bearbeite Datei: " + name + " mit " + std::to_string(lines) + " Zeilen und " + std::to_string(sections) +
         " Abschnitten";
}

std::string Status(int lines, int sections) { return Status("TEST.INI", lines, sections); }

std::vector<std::string> Records(const std::string& bytes) {
  std::vector<std::string> records;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    records.push_back(bytes.substr(at, end - at).substr(std::min<std::size_t>(20, end - at)));
    at = end + 1;
  }
  return records;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

Result RunTraced(const TempDir& dir, const std::vector<std::string>& options, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/strace", "-f"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(Binary());
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(dir, argv, {{"ASAN_OPTIONS", "detect_leaks=0"}});
}

std::string StraceUnavailable() {
  static const std::string reason = [] {
    if (access("/usr/bin/strace", X_OK) != 0) return std::string("strace is not installed");
    TempDir probe;
    const Result r = RunProgram(probe, {"/usr/bin/strace", "-o", "/dev/null", "/bin/true"});
    return r.exitCode == 0 ? std::string() : "strace cannot trace here: " + r.err;
  }();
  return reason;
}

}  // namespace e2e
