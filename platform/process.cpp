// The host services on Linux apart from files: environment, clocks,
// randomness, child processes, delays and the printer channel.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/fdio.h"
#include "platform/files.h"

// Wraps libc and system calls for the rest of the platform code; the only static object is the
// random engine. Two routes start children, posix_spawn for an interpreter and popen for the
// printer. Both flush stdio first, change signal handling for the whole process while the child
// runs, and put it back afterwards. Lookups answer a failure with an empty string, whereas
// printing ends in RunTimeError.
extern char** environ;

namespace platform {

namespace {

// Two runs started in the same instant must not draw the same names, so the
// generator is seeded from the kernel with more than one word.
std::mt19937_64 SeededEngine() {
  std::uint64_t seed[4] = {};
  if (getrandom(seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
    std::random_device device;
    for (auto& s : seed) s = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  std::seed_seq seq{seed[0], seed[1], seed[2], seed[3], static_cast<std::uint64_t>(getpid())};
  return std::mt19937_64(seq);
}

}  // namespace

// ---- Environment ----

std::string GetEnv(std::string_view name) {
  // The view need not end in a null byte, so getenv gets a terminated copy.
  const char* v = std::getenv(std::string(name).c_str());
  return v != nullptr ? std::string(v) : std::string();
}

std::vector<std::string> Environment() {
  std::vector<std::string> all;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) all.emplace_back(*e);
  return all;
}

std::string SelfPath() {
  std::string buf(4096, '\0');
  const ssize_t len = readlink("/proc/self/exe", buf.data(), buf.size());
  if (len <= 0) return std::string();
  buf.resize(static_cast<std::size_t>(len));
  return buf;
}

// ---- Clock ----

LocalTime Now() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  localtime_r(&ts.tv_sec, &t);
  // tm counts years from 1900 and months from 0. A hundredth is 10,000,000 ns, so 987,654,321 ns
  // gives 98.
  return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                   t.tm_sec,         static_cast<int>(ts.tv_nsec / 10000000), t.tm_wday};
}

double MonotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The clock's zero point is arbitrary, so only differences between two results mean anything.
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::uint32_t RandomNumber() {
  static std::mt19937_64 engine = SeededEngine();
  return static_cast<std::uint32_t>(engine() >> 32);
}

std::string RandomName(int n) {
  std::string name;
  for (int i = 0; i < n; ++i) name += static_cast<char>('A' + RandomNumber() % 26);
  return name;
}

// ---- Processes ----

void OpenClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as the lower ones are open.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void RaiseFileLimit(int atLeast) {
  rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return;
  const rlim_t want = static_cast<rlim_t>(atLeast);
  if (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur >= want) return;
  // The soft limit can rise only to the hard one: asking for 1000 with a hard limit of 512 sets
  // 512.
  lim.rlim_cur = (lim.rlim_max == RLIM_INFINITY || lim.rlim_max >= want) ? want : lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
}

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

int RunInterpreter(const std::string& interpreter, const std::string& command) {
  // The child's output must follow what we have printed.
  console::Flush();
  std::fflush(nullptr);

  // As system(3) does: the child takes the interrupt keys, we wait for it.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  std::string arg0 = interpreter, arg1 = "-c", arg2 = command;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = 0;
  const int spawnErr = posix_spawn(&pid, interpreter.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);

  int result = 127;  // the shell's figure for a command that could not be started
  if (spawnErr == 0) {
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0)
      result = 127;
    else if (WIFEXITED(status))
      result = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      result = 128 + WTERMSIG(status);
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return result;
}

std::string FindExecutableInPath(std::string_view name) {
  if (name.empty()) return std::string();
  // A name with a slash is checked as it stands, without PATH.
  if (name.find('/') != std::string_view::npos)
    return IsExecutableFile(name) ? std::string(name) : std::string();
  const std::string path = GetEnv("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    // Advanced before the continue below, or a skipped entry would repeat forever. After the last
    // entry start is path.size() + 1, which ends the loop.
    start = end + 1;
    // Empty and relative entries would search the current directory.
    if (dir.empty() || dir[0] != '/') continue;
    const std::string candidate = (dir.back() == '/' ? dir : dir + "/") + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::string();
}

bool IsExecutableFile(std::string_view path) {
  const std::string p = HostPath(path);
  struct stat st;
  // Directories can carry execute permission as well, hence the test for a regular file.
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

// ---- Delays and printer ----

void SleepMilliseconds(int ms) {
  if (ms <= 0) return;
  console::Flush();   // what the run says before it waits is seen while it waits
  timespec want{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  timespec left{};
  while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

void PrintToLpt1(std::string_view bytes) {
  const std::string file = GetEnv("QUENDAL_LPT1");
  if (!file.empty()) {
    const std::string path = HostPath(file);
    int fd;
    do {
      fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) RunTimeError(kDiskWriteError, "print", path);
    const bool written = fdio::WriteAll(fd, bytes.data(), bytes.size());
    const bool closed = close(fd) == 0 || errno == EINTR;
    if (!written || !closed) RunTimeError(kDiskWriteError, "print", path);
    return;
  }

  // A spooler that dies early must give an error, not a SIGPIPE that ends us.
  struct sigaction ignore {}, oldPipe {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &oldPipe);
  std::fflush(nullptr);
  FILE* lp = popen("lp >/dev/null", "w");
  bool ok = lp != nullptr;
  if (ok) {
    ok = std::fwrite(bytes.data(), 1, bytes.size(), lp) == bytes.size();
    ok = std::fflush(lp) == 0 && ok;
    const int status = pclose(lp);
    ok = ok && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  sigaction(SIGPIPE, &oldPipe, nullptr);
  if (!ok) RunTimeError(kDiskWriteError, "print", "lp");
}

}  // namespace platform
