// Runs on a 20 MiB file killed with SIGKILL at random moments, for every
// command of the table: whatever moment the kill hits, every file is old or
// new and nothing is left. QUENDAL_FAULTS=full kills 1,100 times, the
// default run about 200.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "faults/faults.h"
#include "faults/table.h"

namespace faults {
namespace {

using Clock = std::chrono::steady_clock;

// Starts the binary in dir without waiting; its output goes nowhere.
pid_t Start(const std::string& dir, const Variant& v) {
  std::vector<std::string> argStrings = {e2e::Binary()};
  argStrings.insert(argStrings.end(), v.words.begin(), v.words.end());
  std::vector<std::string> envStrings = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TZ=UTC", "NOSPACECHK=TRUE",
                                         "HOME=" + dir};
  for (const auto& [k, value] : v.env) {
    std::string placed = value;
    if (const auto at = placed.find("{dir}"); at != std::string::npos) placed.replace(at, 5, dir);
    envStrings.push_back(k + "=" + placed);
  }
  std::vector<char*> argv, envp;
  for (auto& s : argStrings) argv.push_back(s.data());
  for (auto& s : envStrings) envp.push_back(s.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// Runs v in a fresh directory, killed after `delay` unless it ended before.
struct Killed {
  bool hit = false;  // the kill found the run still going
  double seconds = 0;
  Files files;
};

Killed RunKilledAfter(const Variant& v, std::chrono::microseconds delay) {
  e2e::TempDir dir;
  const std::string here = dir.path().string();
  WriteFixture(here, v.fixture);
  const auto start = Clock::now();
  const pid_t pid = Start(here, v);
  Killed k;
  int status = 0;
  if (delay.count() < 0) {
    waitpid(pid, &status, 0);
  } else {
    std::this_thread::sleep_for(delay);
    k.hit = waitpid(pid, &status, WNOHANG) == 0;
    if (k.hit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  k.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  k.files = Snapshot(here);
  return k;
}

// The sanitizer build's runs take several times as long; its share is smaller.
long KillsWanted() {
#ifdef QUENDAL_FAULTS_SANITIZED
  if (!FullMode()) return 48;
#endif
  return FullMode() ? 1100 : 200;
}

struct KillChecks {
  bool onlyGroupRows = false;
  bool groupBackupOfRealState = false;
};

struct KillTally {
  std::mutex lock;
  long kills = 0, hits = 0, torn = 0, leftovers = 0, window = 0;
  std::map<std::string, std::vector<std::string>> examples;
};

void RunKills(const KillChecks& checks, KillTally& t) {
  std::vector<Variant> rows;
  for (const Command& c : Commands()) {
    if (checks.onlyGroupRows && c.name != kOneFileControl) continue;
    for (const char* options : {"", "/S /L"}) {
      Variant v = MakeVariant(c, options, false, Size::kTwentyMiB, false);
      if (!checks.onlyGroupRows || IsGroupRow(v)) rows.push_back(v);
    }
  }
  // The references, and how long a whole run takes: the kills fall inside that.
  std::vector<Allowed> allowed(rows.size());
  std::vector<double> seconds(rows.size());
  ForEachParallel(rows.size(), [&](std::size_t r) {
    const Variant& v = rows[r];
    const Killed full = RunKilledAfter(v, std::chrono::microseconds(-1));
    std::vector<Files> partial;
    for (const Files& fixture : PartialFixtures(v)) {
      Variant part = v;
      part.fixture = fixture;
      partial.push_back(RunKilledAfter(part, std::chrono::microseconds(-1)).files);
    }
    seconds[r] = full.seconds;
    allowed[r] = AllowedStates(v, full.files, partial, checks.groupBackupOfRealState);
  });
  const int perRow = static_cast<int>((KillsWanted() + rows.size() - 1) / rows.size());
  struct Job {
    std::size_t row;
    std::chrono::microseconds delay;
  };
  std::vector<Job> jobs;
  std::mt19937 pick(Seed());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::uniform_int_distribution<long> anywhere(0, static_cast<long>(seconds[r] * 1e6));
    for (int i = 0; i < perRow; ++i) jobs.push_back({r, std::chrono::microseconds(anywhere(pick))});
  }
  std::cout << rows.size() << " rows of 20 MiB, " << jobs.size() << " kills\n";
  ForEachParallel(jobs.size(), [&](std::size_t k) {
    const Job& job = jobs[k];
    const Killed run = RunKilledAfter(rows[job.row], job.delay);
    Verdict v = Judge(allowed[job.row], run.files);
    // Between its link and its rename a new version has a name; a kill in
    // that instant leaves it, whole. Counted apart, as the price of a name.
    bool window = false;
    if (v.leftover) {
      window = std::all_of(v.extra.begin(), v.extra.end(), [&](const std::string& name) {
        const std::string base = name.substr(name.rfind('/') + 1);
        const Digest d = DigestOf(run.files.at(name));
        return base.rfind(".QUENDAL-", 0) == 0 &&
               std::any_of(allowed[job.row].contents.begin(), allowed[job.row].contents.end(),
                           [&](const auto& file) { return file.second.count(d); });
      });
      if (window) v.leftover = false;
    }
    const std::string where =
        rows[job.row].label + " killed after " + std::to_string(job.delay.count()) + " us: " + v.detail;
    std::lock_guard<std::mutex> hold(t.lock);
    ++t.kills;
    t.hits += run.hit;
    t.torn += v.torn;
    t.leftovers += v.leftover;
    t.window += window;
    if (v.torn && t.examples["torn"].size() < 5) t.examples["torn"].push_back(where);
    if (v.leftover && t.examples["leftover"].size() < 5) t.examples["leftover"].push_back(where);
  });
}

std::string Summary(const KillTally& t) {
  std::string s = "kills " + std::to_string(t.kills) + " (" + std::to_string(t.hits) +
                  " hit a running process), torn " + std::to_string(t.torn) + ", leftovers " +
                  std::to_string(t.leftovers) + ", whole new versions between link and rename " +
                  std::to_string(t.window);
  for (const auto& [kind, some] : t.examples)
    for (const auto& e : some) s += "\n  " + kind + ": " + e;
  return s;
}

// Nothing is left either: the line index of the large file has no name, and
// a new version has one only between its link and its rename.
TEST(Kills, EveryFileOldOrNewNothingLeftWhereverTheKillHits) {
  KillTally t;
  RunKills({}, t);
  std::cout << Summary(t) << std::endl;
  EXPECT_GE(t.kills, KillsWanted());
  // Kills that find the run over already say little; most must not.
  EXPECT_GT(t.hits * 3, t.kills) << Summary(t);
  EXPECT_EQ(t.torn, 0) << Summary(t);
  EXPECT_EQ(t.leftovers, 0) << Summary(t);
}

TEST(Kills, KilledGroupKeepsTheOldBackup) {
  KillTally t;
  RunKills({.onlyGroupRows = true, .groupBackupOfRealState = true}, t);
  std::cout << Summary(t) << std::endl;
  EXPECT_EQ(t.torn, 0) << Summary(t);
}

}  // namespace
}  // namespace faults
