// Runs as administrators start them: many at once on one file and one log,
// killed at random moments, on a full disk, and with a reader that goes away.
// Each test states what must hold afterwards: no change lost, the file
// exactly old or new, nothing left behind, every control line run.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::Count;
using e2e::TempDir;
using Env = std::map<std::string, std::string>;

// Runs the binary under overlap, sudden death, lack of space and broken pipes, then judges it by
// what is on disk. RunTogether starts a batch and returns once all of it has ended, so the checks
// see a file at rest; Spawn hands back a process id for runs that are to be killed; shell commands
// provide locks and pipelines. File contents are compared whole or counted line by line, and
// directory listings show leftover work files.
constexpr int kRuns = 20;

// Starts the n calls at the same moment and gives their results in order.
std::vector<e2e::Result> RunTogether(const TempDir& dir, int n, const std::function<std::vector<std::string>(int)>& args,
                                     const Env& env = {}) {
  std::vector<std::future<e2e::Result>> running;
  // The async policy gives each call its own thread. With the default policy calls could be
  // deferred until get() and then run one after the other, with nothing at the same time.
  for (int i = 0; i < n; ++i)
    running.push_back(std::async(std::launch::async, [&, i] { return e2e::Run(dir, args(i), env); }));
  std::vector<e2e::Result> results;
  // Waiting in starting order keeps result i with arguments i, whichever run finishes first.
  for (auto& r : running) results.push_back(r.get());
  return results;
}

// Starts quendal without waiting for it; its output goes nowhere.
pid_t Spawn(const TempDir& dir, const std::vector<std::string>& args, const Env& env) {
  // These strings own the memory that argv points into, so they have to live until execve has read
  // them.
  std::vector<std::string> argStrings = {QUENDAL_BINARY};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TZ=UTC", "NOSPACECHK=TRUE"};
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  // The pointers are taken only when both string lists are complete; adding a string later could
  // move the others and leave pointers to old memory.
  for (auto& s : argStrings) argv.push_back(s.data());
  for (auto& s : envStrings) envp.push_back(s.data());
  // execve finds the end of each list by its null pointer.
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  // Everything is prepared before the fork, which leaves the child little more than system calls.
  // The caller must collect the process with waitpid.
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // _exit ends the child without running the test program's exit handlers or flushing its copied
    // output buffers. 126 stands for a failed change of directory, 127 for a failed start.
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST(SideBySide, TwentyRunsAtOnceLoseNoChange) {
  // Both places for work files are tried, since a run has to replace the INI file from either one.
  struct Case {
    const char* what;
    bool temp;
  } cases[] = {{"TEMP unset: work files in the current directory", false}, {"TEMP set", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Env env = {{"NOSPACECHK", "TRUE"}};
    if (c.temp) {
      std::filesystem::create_directory(dir.path() / "tmp");
      env["TEMP"] = dir.file("tmp");
    }
    std::string keys = "[K]\n";
    for (int i = 0; i < kRuns; ++i) keys += "k" + std::to_string(i) + "=0\n";
    dir.write("APP.INI", "[A]\nfirst=1\n\n" + keys);
    for (int round = 1; round <= 3; ++round) {
      const std::string r = std::to_string(round);
      // All twenty runs rewrite the same file. One that worked from content read before another's
      // change would wipe out that other line.
      const auto added = RunTogether(dir, kRuns, [&](int i) {
        return std::vector<std::string>{"APP.INI", "ZA", "[A]", "line" + r + "_" + std::to_string(i) + "=x"};
      }, env);
      // This batch starts after the first has ended. Each run changes a key of its own, so all
      // twenty changes must be present together.
      const auto changed = RunTogether(dir, kRuns, [&](int i) {
        const std::string k = "k" + std::to_string(i);
        return std::vector<std::string>{"APP.INI", "ZE", "[K]", k + "=?", k + "=" + r};
      }, env);
      for (const auto* results : {&added, &changed})
        for (const auto& res : *results) EXPECT_EQ(res.exitCode, 0) << res.out << res.err;
      const std::string ini = dir.read("APP.INI");
      // Lines from earlier rounds are checked again, because a later rewrite could lose them just
      // as well.
      for (int done = 1; done <= round; ++done)
        for (int i = 0; i < kRuns; ++i)
          EXPECT_EQ(Count(ini, "\nline" + std::to_string(done) + "_" + std::to_string(i) + "=x\n"), 1)
              << "round " << done << ", run " << i << "\n" << ini;
      // The line ends around the text keep k1 from being found inside k11, and the value must be
      // that of the current round.
      for (int i = 0; i < kRuns; ++i) EXPECT_EQ(Count(ini, "\nk" + std::to_string(i) + "=" + r + "\n"), 1) << ini;
    }
    const std::vector<std::string> left =
        c.temp ? std::vector<std::string>{"APP.INI", "tmp"} : std::vector<std::string>{"APP.INI"};
    // The exact listing also catches lock or work files left beside the INI file.
    EXPECT_EQ(dir.list(), left);
    if (c.temp) {
      EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "tmp"));
    }
  }
}

TEST(SideBySide, RunsOnOneLogAndOneErrorFileKeepEveryRecord) {
  TempDir dir;
  dir.write("APP.INI", "[A]\nx=1\n");
  // Twenty successful runs share one log named by /L, and afterwards twenty failing ones share the
  // error file.
  const auto logged = RunTogether(dir, kRuns, [](int i) {
    return std::vector<std::string>{"APP.INI", "ZA", "[A]", "n" + std::to_string(i) + "=1", "/Lshared.log"};
  }, {{"NOSPACECHK", "TRUE"}});
  const auto failed = RunTogether(dir, kRuns, [](int i) {
    return std::vector<std::string>{"APP.INI", "ZL", "[MISSING" + std::to_string(i) + "]", "x", "/Q"};
  }, {{"NOSPACECHK", "TRUE"}});
  for (const auto& r : logged) EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  // A record is one whole line that begins with date and time. Records written into each other
  // would leave a line that does not fit.
  const std::regex record(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d .*)");
  struct Case {
    const char* file;
    // Successful runs write two records each to the log, failing runs one each to the error file.
    int recordsPerRun;
    std::string (*expected)(int);
  } cases[] = {
      {"shared.log", 2, [](int i) { return "Zeile: n" + std::to_string(i) + "=1 unter Abschnitt [A] angehangen."; }},
      {"QUENDAL.ERR", 1, [](int i) { return "Fehler: Abschnitt: [MISSING" + std::to_string(i) + "] ist nicht vorhanden."; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = dir.read(c.file);
    std::istringstream in(text);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) EXPECT_TRUE(std::regex_match(line, record)) << line;
    // The extra record is the one written when the file is created: 1 + 20 * 2 = 41 lines in the
    // log and 1 + 20 * 1 = 21 in the error file.
    EXPECT_EQ(lines, 1 + kRuns * c.recordsPerRun) << text;
    // Runs that start together may all find no file, yet just one of them may write the opening
    // record.
    EXPECT_EQ(Count(text, "Logfile erstellt"), 1);
    for (int i = 0; i < kRuns; ++i) EXPECT_EQ(Count(text, " " + c.expected(i) + "\n"), 1) << text;
  }
}

TEST(SideBySide, WaitingRunSaysSoOnce) {
  TempDir dir;
  dir.write("APP.INI", "[A]\nx=1\n");
  // The shell holds the lock for two seconds, as a slow run would.
  const e2e::Result r = e2e::RunProgram(
      dir, {"/bin/sh", "-c", "flock APP.INI sleep 2 & sleep 0.3; \"$0\" APP.INI ZA [A] y=2; wait", QUENDAL_BINARY},
      {{"NOSPACECHK", "TRUE"}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The pause of 0.3 s lets flock take the lock first, so the run waits for about 1.7 s. The
  // message must not be repeated during that time.
  EXPECT_EQ(Count(r.out, "Datei APP.INI wird von einem anderen Programm bearbeitet, warte ..."), 1) << r.out;
  EXPECT_EQ(dir.read("APP.INI"), "[A]\nx=1\ny=2\n");
}

// A file large enough that a run takes a good part of a second.
std::string LargeIni() {
  std::string ini;
  // 20 sections of 3000 keys make about 3 MB.
  for (int s = 0; s < 20; ++s) {
    ini += "[S" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 3000; ++k) ini += "key" + std::to_string(k) + "=" + std::string(40, 'v') + "\r\n";
  }
  return ini;
}

TEST(SideBySide, KilledRunLeavesTheFileOldOrNewAndNothingBesideIt) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"rewrite", {"W.INI", "ZE", "[S19]", "key1=?", "key1=new"}},
      {"AA", {"W.INI", "AA", "[NEU]"}},
      {"AK", {"W.INI", "AK", "[S3]", "[S3K]"}},
      {"AB", {"W.INI", "AB", "[S10]", "@block.txt"}},
      {"BA", {"W.INI", "BA", "@block.txt"}},
  };
  const std::string old = LargeIni();
  std::mt19937 random(std::random_device{}());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "tmp");
    const Env env = {{"TEMP", dir.file("tmp")}};
    dir.write("block.txt", "x=1\r\ny=2\r\n");
    dir.write("W.INI", old);
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(Spawn(dir, c.args, env), &status, 0);
    const double full = Seconds(start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string expectedNew = dir.read("W.INI");
    ASSERT_NE(expectedNew, old);

    int sawOld = 0, sawNew = 0;
    for (int trial = 0; trial < 8; ++trial) {
      dir.write("W.INI", old);
      const pid_t pid = Spawn(dir, c.args, env);
      std::this_thread::sleep_for(std::chrono::duration<double>(
          std::uniform_real_distribution<double>(0.0, full * 1.2)(random)));
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      const std::string now = dir.read("W.INI");
      EXPECT_TRUE(now == old || now == expectedNew) << "trial " << trial << ": " << now.size() << " bytes";
      (now == old ? sawOld : sawNew) += 1;
      EXPECT_EQ(dir.list(), (std::vector<std::string>{"W.INI", "block.txt", "tmp"}));
      // Nor in TEMP: the line index of a file beyond 10,001 lines has no name.
      for (const auto& e : std::filesystem::directory_iterator(dir.path() / "tmp"))
        EXPECT_FALSE(e.path().extension() == ".NDX") << "trial " << trial << ": " << e.path().filename();
    }
    std::printf("%s: one run %.3f s; after 8 kills %d times old, %d times new\n", c.what, full, sawOld, sawNew);
  }
}

// Mounts a small tmpfs for the scope; skipped with the reason where that is not allowed.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& at, const std::string& options) : at_(at) {
    std::filesystem::create_directory(at);
    mounted_ = mount("quendal-test", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    // errno is read right after the failed mount, before another call can change it.
    if (!mounted_) reason_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    // MNT_DETACH takes the mount out of the directory tree even while something still uses it.
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string at_;
  bool mounted_ = false;
  std::string reason_;
};

TEST(SideBySide, FullFileSystemNeverCutsTheFile) {
  struct Case {
    const char* what;
    std::string options;
    std::vector<std::string> args;
  } cases[] = {
      // 400 KB do not fit twice into 640 KB.
      {"no room for the new version", "size=640k", {"small/APP.INI", "ZE", "[S0]", "key1=?", "key1=new"}},
      {"no room for the added section", "size=640k", {"small/APP.INI", "AA", "[NEU]"}},
      // The root directory and the INI file take both inodes.
      {"no inode left", "size=4m,nr_inodes=2", {"small/APP.INI", "ZE", "[S0]", "key1=?", "key1=new"}},
  };
  // The 8000 keys come to about 391 KB.
  std::string before = "[S0]\n";
  for (int k = 0; k < 8000; ++k) before += "key" + std::to_string(k) + "=" + std::string(40, 'v') + "\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Declared after the directory and so destroyed before it: the file system is unmounted by the
    // time the directory's destructor runs.
    SmallFileSystem small(dir.file("small"), c.options);
    // The skip leaves the whole test, not just this case.
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.Reason();
    dir.write("small/APP.INI", before);
    const e2e::Result r = e2e::Run(dir, c.args, {{"NOSPACECHK", "TRUE"}});
    EXPECT_EQ(r.exitCode, 101) << r.out << r.err;
    EXPECT_NE(r.err.find("Laufzeitfehler 101"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("small/APP.INI"), before);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() / "small"))
      names.push_back(e.path().filename().string());
    // A half-written new version must not stay behind, where it would also go on taking up the
    // scarce space.
    EXPECT_EQ(names, std::vector<std::string>{"APP.INI"});
  }
}

TEST(SideBySide, ReaderThatGoesAwayEndsNoRun) {
  struct Case {
    const char* what;
    // PIPESTATUS[0] is the exit code of the binary; $? would be that of head or true. It is a bash
    // array, which is why /bin/bash runs these lines.
    const char* pipeline;
  } cases[] = {
      {"| head -1", "\"$0\" /Bjob.txt | head -1 >/dev/null; exit ${PIPESTATUS[0]}"},
      {"pipe closed before the run starts", "\"$0\" /Bjob.txt | true; exit ${PIPESTATUS[0]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("APP.INI", "[A]\nx=1\n");
    // Far more output than the screen's buffer holds, so writes fail while lines remain.
    constexpr int kLines = 200;
    std::string job;
    for (int i = 0; i < kLines; ++i) job += "APP.INI ZA [A] n" + std::to_string(i) + "=" + std::string(200, 'v') + "\n";
    dir.write("job.txt", job);
    const e2e::Result r = e2e::RunProgram(dir, {"/bin/bash", "-c", c.pipeline, QUENDAL_BINARY}, {{"NOSPACECHK", "TRUE"}});
    // A run ended by SIGPIPE would show up here as 141, that is 128 plus signal number 13.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string ini = dir.read("APP.INI");
    // The equals sign keeps n1 apart from n10. All 200 control lines must have been carried out,
    // including those whose output had no reader.
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(Count(ini, "\nn" + std::to_string(i) + "="), 1) << "line " << i;
  }
}

TEST(SideBySide, ReaderBesideAWriterExportsLinesOfOneVersion) {
  // Each ZA replaces the 2 MB file while the exports run: every export is
  // the line as one version holds it, never a line pieced from two.
  TempDir dir;
  std::string ini = "[a]\n";
  for (int i = 0; ini.size() < 2 * 1024 * 1024; ++i) ini += "old" + std::to_string(i) + "=" + std::string(60, 'o') + "\n";
  ini += "[x]\nkey8=value8\nkey9=value9\n";
  dir.write("R.INI", ini);
  constexpr int kRounds = 300;
  auto writer = std::async(std::launch::async, [&] {
    int failed = 0;
    for (int i = 0; i < kRounds; ++i)
      if (e2e::Run(dir, {"R.INI", "ZA", "[a]", "pad" + std::to_string(i) + "=zzzz"}, {{"NOSPACECHK", "TRUE"}}).exitCode != 0)
        ++failed;
    return failed;
  });
  int wrong = 0;
  for (int i = 0; i < kRounds; ++i) {
    const e2e::Result r = e2e::Run(dir, {"R.INI", "ZX", "[x]", "key9=?", "@-"}, {{"NOSPACECHK", "TRUE"}});
    if (r.exitCode != 0 || r.out != "key9=value9\n") {
      if (++wrong <= 3) ADD_FAILURE() << "export " << i << ": exit " << r.exitCode << ", \"" << r.out << "\"";
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(writer.get(), 0);
  EXPECT_EQ(Count(dir.read("R.INI"), "=zzzz\n"), kRounds);
}

}  // namespace
