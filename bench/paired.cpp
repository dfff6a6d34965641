// Times two commands as whole processes, side by side: runs them in the
// order A B B A A B ..., so that a drift of the machine falls on both, and
// reports the median of the paired ratios A / B with their range.
//
// Usage: paired [-n PAIRS] [-r FROM:TO]... [-k FILE]... [-q] -- A... -- B...
//   -r FROM:TO  copies FROM to TO before every run (not timed)
//   -k FILE     every run of either side must leave FILE byte-identical to
//               what the first run left; may be given for many files
//   -q          prints only "median min max" of the ratio and the medians in ms
// Both commands run with standard input, output and error on /dev/null in the
// current directory; a command that exits otherwise than its first run is an
// error.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "paired: %s\n", what.c_str());
  std::exit(2);
}

std::string ReadAll(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot read " + name + ": " + std::strerror(errno));
  std::string bytes;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read " + name + ": " + std::strerror(errno));
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

void CopyFile(const std::string& from, const std::string& to) {
  const std::string bytes = ReadAll(from);
  const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot write " + to + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("write " + to + ": " + std::strerror(errno));
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

struct Run {
  double seconds;
  int status;
};

Run Time(const std::vector<char*>& argv) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) Fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "paired: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) Fail(std::string("waitpid: ") + std::strerror(errno));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), status};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int pairs = 10;
  bool quiet = false;
  std::vector<std::pair<std::string, std::string>> restores;
  std::vector<std::string> keep;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string a = argv[i];
    if (a == "-n" && i + 1 < argc) {
      pairs = std::atoi(argv[++i]);
    } else if (a == "-r" && i + 1 < argc) {
      const std::string restore = argv[++i];
      const auto colon = restore.find(':');
      if (colon == std::string::npos) Fail("-r needs FROM:TO");
      restores.emplace_back(restore.substr(0, colon), restore.substr(colon + 1));
    } else if (a == "-k" && i + 1 < argc) {
      keep.emplace_back(argv[++i]);
    } else if (a == "-q") {
      quiet = true;
    } else {
      Fail("unknown argument " + a);
    }
  }
  std::vector<char*> side[2];
  int s = -1;
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0 && s < 1) {
      ++s;
      continue;
    }
    side[s].push_back(argv[i]);
  }
  if (s != 1 || side[0].empty() || side[1].empty() || pairs < 1)
    Fail("usage: paired [-n PAIRS] [-r FROM:TO]... [-k FILE]... [-q] -- A... -- B...");
  side[0].push_back(nullptr);
  side[1].push_back(nullptr);

  std::vector<double> times[2];
  int firstStatus[2] = {-1, -1};
  std::vector<std::string> firstResult;   // per kept file, from the first run
  const auto once = [&](int which) {
    for (const auto& [from, to] : restores) CopyFile(from, to);
    const Run run = Time(side[which]);
    if (firstStatus[which] < 0) firstStatus[which] = run.status;
    if (run.status != firstStatus[which])
      Fail(std::string("side ") + "AB"[which] + " exited otherwise than its first run");
    const bool first = firstResult.empty();
    for (std::size_t k = 0; k < keep.size(); ++k) {
      std::string now = ReadAll(keep[k]);
      if (first)
        firstResult.push_back(std::move(now));
      else if (now != firstResult[k])
        Fail(std::string("side ") + "AB"[which] + " left " + keep[k] + " otherwise than the first run");
    }
    times[which].push_back(run.seconds);
  };
  // One untimed round warms the page cache and the binaries for both.
  once(0);
  once(1);
  times[0].clear();
  times[1].clear();
  for (int p = 0; p < pairs; ++p) {
    if (p % 2 == 0) {
      once(0);
      once(1);
    } else {
      once(1);
      once(0);
    }
  }
  std::vector<double> ratios;
  for (int p = 0; p < pairs; ++p) ratios.push_back(times[0][p] / times[1][p]);
  const double median = Median(ratios);
  const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
  const double a = Median(times[0]) * 1000, b = Median(times[1]) * 1000;
  if (quiet) {
    std::printf("%.3f %.3f %.3f %.3f %.3f\n", median, *lo, *hi, a, b);
  } else {
    std::printf("A %.3f ms  B %.3f ms (medians of %d)  A/B %.3f (min %.3f, max %.3f)%s\n", a, b, pairs, median, *lo,
                *hi, keep.empty() ? "" : ", results byte-identical");
    if (WIFEXITED(firstStatus[0]) && WIFEXITED(firstStatus[1]))
      std::printf("exit status A %d, B %d\n", WEXITSTATUS(firstStatus[0]), WEXITSTATUS(firstStatus[1]));
  }
  return 0;
}
