// The fault harness's runner and judge.
#include "faults/faults.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

namespace faults {

namespace fs = std::filesystem;

const char* const kAbsent =
    "\x01"
    "absent";
const std::string kCopyOf =
    "\x02"
    "copy of ";

Digest DigestOf(const std::string& bytes) { return std::hash<std::string>{}(bytes); }

Digest FixtureDigest(const std::string& value) {
  if (value.rfind(kCopyOf, 0) != 0) return DigestOf(value);
  static std::mutex lock;
  static std::map<std::string, Digest> known;
  std::lock_guard<std::mutex> hold(lock);
  const std::string path = value.substr(kCopyOf.size());
  auto it = known.find(path);
  if (it == known.end()) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    it = known.emplace(path, DigestOf(s.str())).first;
  }
  return it->second;
}

bool FullMode() {
  const char* v = std::getenv("QUENDAL_FAULTS");
  return v != nullptr && std::string(v) == "full";
}

unsigned Seed() {
  static const unsigned seed = [] {
    const char* v = std::getenv("QUENDAL_FAULTS_SEED");
    const unsigned s = v != nullptr ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : std::random_device{}();
    std::cout << "fault sample seed: QUENDAL_FAULTS_SEED=" << s << std::endl;
    return s;
  }();
  return seed;
}

int Jobs() {
  const char* v = std::getenv("QUENDAL_FAULTS_JOBS");
  const int n = v != nullptr ? std::atoi(v) : 4;
  return n > 0 ? n : 1;
}

std::string Strace(std::string& why) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string path = std::string(dir) + "strace";
    if (access(path.c_str(), X_OK) != 0) continue;
    // Tracing needs ptrace, which a container may forbid.
    e2e::TempDir probe;
    const auto r = e2e::RunProgram(probe, {path, "-qq", "-o", "/dev/null", "-e", "trace=close", "-e",
                                           "inject=close:error=EIO:when=1", "/bin/true"});
    if (r.exitCode == 0) return path;
    why = "strace cannot trace here: " + r.err;
    return "";
  }
  why = "strace is not installed (scripts/install-deps.sh installs it)";
  return "";
}

void WriteFixture(const std::string& dir, const Files& fixture) {
  for (const auto& [name, bytes] : fixture) {
    const fs::path p = fs::path(dir) / name;
    if (!name.empty() && name.back() == '/') {
      fs::create_directories(p);
      continue;
    }
    fs::create_directories(p.parent_path());
    if (bytes.rfind(kCopyOf, 0) == 0) {
      fs::copy_file(bytes.substr(kCopyOf.size()), p, fs::copy_options::overwrite_existing);
      continue;
    }
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write fixture " + name);
  }
}

Files Snapshot(const std::string& dir) {
  Files files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), dir).string();
    if (it->is_directory() && !it->is_symlink()) {
      files[name + "/"] = "";
      continue;
    }
    std::ifstream f(it->path(), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    files[name] = s.str();
  }
  return files;
}

namespace {

// posix_spawn, not fork: the test process holds the table's references, and
// copying its page tables for every run cost more than the run itself.
e2e::Result Spawn(const std::string& dir, const std::vector<std::string>& argStrings, const Env& env) {
  int out[2], err[2];
  // Close-on-exec, so a run started by another thread meanwhile holds no end of them.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  Env all = {{"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", dir}, {"LANG", "C.UTF-8"}, {"TZ", "UTC"}};
  for (const auto& [k, v] : env) all[k] = v;
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : all) envStrings.push_back(k + "=" + v);
  std::vector<std::string> args = argStrings;
  std::vector<char*> argv, envp;
  for (auto& s : args) argv.push_back(s.data());
  for (auto& s : envStrings) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  e2e::Result r;
  if (failed != 0) {
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot start " + argStrings[0]);
  }
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  char buf[65536];
  for (int open = 2; open > 0;) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        into[i]->append(buf, static_cast<std::size_t>(got));
        continue;
      }
      close(fds[i].fd);
      fds[i].fd = -1;
      --open;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace

Outcome RunIn(const Files& fixture, const std::vector<std::string>& argv, const Env& env) {
  e2e::TempDir dir;
  const std::string here = dir.path().string();
  WriteFixture(here, fixture);
  auto place = [&](std::string s) {
    for (auto at = s.find("{dir}"); at != std::string::npos; at = s.find("{dir}")) s.replace(at, 5, here);
    return s;
  };
  std::vector<std::string> args;
  for (const auto& a : argv) args.push_back(place(a));
  // LeakSanitizer cannot work under ptrace; the sanitizer build's other checks can.
  Env all = {{"NOSPACECHK", "TRUE"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  for (const auto& [k, v] : env) all[k] = place(v);
  const e2e::Result r = Spawn(here, args, all);
  Outcome o;
  o.exitCode = r.exitCode;
  o.out = r.out;
  o.err = r.err;
  o.files = Snapshot(here);
  return o;
}

void ForEachParallel(std::size_t n, const std::function<void(std::size_t)>& f) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < Jobs(); ++i)
    workers.emplace_back([&] {
      for (std::size_t k = next++; k < n; k = next++) f(k);
    });
  for (auto& w : workers) w.join();
}

bool ShowsError(const Outcome& o) {
  return o.err.find("Laufzeitfehler") != std::string::npos || e2e::ShowsError(o.out);
}

bool LogGrewByWholeRecords(const std::string& before, const std::string& after) {
  if (after.compare(0, before.size(), before) != 0) return false;
  static const std::regex record(R"([0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} [^\n]*\n)");
  const std::string added = after.substr(before.size());
  std::size_t at = 0;
  while (at < added.size()) {
    const std::size_t end = added.find('\n', at);
    if (end == std::string::npos) return false;
    if (!std::regex_match(added.substr(at, end + 1 - at), record)) return false;
    at = end + 1;
  }
  return true;
}

Verdict Judge(const Allowed& allowed, const Files& after) {
  Verdict v;
  v.made = true;
  std::ostringstream why;
  for (const auto& [name, contents] : allowed.contents) {
    const auto it = after.find(name);
    const std::string now = it == after.end() ? std::string(kAbsent) : it->second;
    if (contents.count(DigestOf(now)) == 0) {
      v.torn = true;
      why << name << " holds " << now.size() << " bytes that are neither old nor new; ";
    }
  }
  for (const auto& [name, bytes] : allowed.made) {
    const auto it = after.find(name);
    const std::string now = it == after.end() ? std::string(kAbsent) : it->second;
    if (DigestOf(now) != bytes) v.made = false;
  }
  if (!allowed.logName.empty()) {
    const auto it = after.find(allowed.logName);
    const std::string now = it == after.end() ? std::string(kAbsent) : it->second;
    const bool wasAbsent = allowed.logBefore == kAbsent;
    if (!(wasAbsent && now == kAbsent) && !LogGrewByWholeRecords(wasAbsent ? "" : allowed.logBefore, now)) {
      v.torn = true;
      why << allowed.logName << " did not grow by whole records; ";
    }
  }
  for (const auto& [name, bytes] : after) {
    if (allowed.contents.count(name) != 0 || name == allowed.logName) continue;
    v.leftover = true;
    v.extra.push_back(name);
    why << "left behind: " << name << "; ";
  }
  v.detail = why.str();
  return v;
}

void Tally::Note(const std::string& kind, const std::string& what) {
  auto& some = examples[kind];
  if (some.size() < 5) some.push_back(what);
}

std::string Tally::Summary() const {
  std::ostringstream s;
  s << "runs " << runs << ", torn " << torn << ", silent " << silent << ", leftovers " << leftovers
    << ", EINTR failures " << eintrFailures << ", crashes " << crashes;
  for (const auto& [kind, some] : examples)
    for (const auto& e : some) s << "\n  " << kind << ": " << e;
  return s.str();
}

}  // namespace faults
