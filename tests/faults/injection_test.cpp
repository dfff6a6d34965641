// One system call made to fail at a time, for a table of commands: each of
// the calls below fails once at its N-th use, with each error number, and
// what the run leaves is judged. QUENDAL_FAULTS=full tries every N; the
// default run tries a sample of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>

#include "faults/faults.h"
#include "faults/table.h"

namespace faults {
namespace {

const std::vector<std::string> kCalls = {"openat", "read",   "pread64",   "write",  "pwrite64",  "fsync",
                                         "rename", "renameat2", "linkat", "ftruncate", "fallocate", "close",
                                         "unlink", "flock",  "mmap"};
const std::vector<std::string> kErrors = {"ENOSPC", "EIO", "EDQUOT", "EACCES", "EINTR"};
// Calls whose EINTR the default run tries in every row, besides the sample.
const std::set<std::string> kAlwaysInterrupted = {"fsync", "ftruncate", "fallocate", "flock"};

// What a series runs and which of its checks are in force.
struct Checks {
  std::vector<Size> sizes;
  bool onlyGroupRows = false;  // the control file on one INI file under /S
  // A batch group's backup holds the file as it was before the group, never
  // a state the group made on the way.
  bool groupBackupOfRealState = false;
  std::set<std::string> calls{kCalls.begin(), kCalls.end()};
  bool everyN = false;  // as in the full mode
};

std::vector<Variant> Table(const Checks& checks) {
  const std::vector<Size>& sizes = checks.sizes;
  std::vector<Variant> rows;
  for (Size size : sizes)
    for (const Command& c : Commands()) {
      if (checks.onlyGroupRows && c.name != kOneFileControl) continue;
      for (const char* options : {"", "/S", "/L", "/S /L"}) rows.push_back(MakeVariant(c, options, false, size, false));
      rows.push_back(MakeVariant(c, "/S /L", true, size, false));
    }
  if (checks.onlyGroupRows) {
    std::erase_if(rows, [](const Variant& v) { return !IsGroupRow(v); });
    return rows;
  }
  // The write over the old file where the directory takes no new file.
  for (const Command& c : Commands())
    if (c.name == "ZE" || c.name == "AA" || c.name == "BA") rows.push_back(MakeVariant(c, "", false, sizes[0], true));
  return rows;
}

// Uses of each call from the program's start on: the loader's and the C
// runtime's start-up are not the program's, so the count begins at the
// file-handle limit the program raises first of all.
struct CallCounts {
  std::map<std::string, int> before, inMain;
  int unnamedOpen = 0;  // the N of the first openat of an unnamed file beside the INI file (not in TEMP)
};

CallCounts Count(const std::string& trace) {
  CallCounts counts;
  std::istringstream lines(trace);
  // Each thread counts its own calls; only the first one's are wanted.
  static const std::regex call(R"(^([0-9]+) +([a-z0-9_]+)\()");
  bool inMain = false;
  std::string mainThread;
  std::map<std::string, int> all;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, call)) continue;
    if (mainThread.empty()) mainThread = m[1];
    if (m[1] != mainThread) continue;
    const std::string name = m[2];
    if (!inMain && name == "prlimit64" && line.find("RLIMIT_NOFILE") != std::string::npos) inMain = true;
    ++all[name];
    ++(inMain ? counts.inMain : counts.before)[name];
    if (inMain && name == "openat" && counts.unnamedOpen == 0 && line.find("O_TMPFILE") != std::string::npos &&
        line.find("/TEMP") == std::string::npos)
      counts.unnamedOpen = all[name];
  }
  return counts;
}

std::string Join(const std::vector<std::string>& v, const char* sep) {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : sep) + x;
  return s;
}

std::vector<std::string> StraceArgs(const std::string& strace, const std::vector<std::string>& inject,
                                    const std::string& traced, const std::string& output) {
  // With -f the filter runs in the kernel: calls not traced cost nothing.
  std::vector<std::string> argv = {strace, "-qq", "-f", "--seccomp-bpf", "-o", output, "-e", "trace=" + traced};
  for (const auto& i : inject) {
    argv.push_back("-e");
    argv.push_back("inject=" + i);
  }
  argv.push_back("--");
  argv.push_back(e2e::Binary());
  return argv;
}

// The references of a row: what the run leaves without a fault, and for a
// control file what every choice of its lines leaves (a failing line may
// leave the others' changes).
struct Reference {
  Allowed allowed;
  int exitCode = 0;
  CallCounts counts;
  std::string permanent;  // the injection that sends the run in place
  Digest newIni = 0;
};

Reference MakeReference(const std::string& strace, const Variant& v, const Checks& checks) {
  Reference ref;
  e2e::TempDir traceDir;
  const std::string traceFile = traceDir.file("trace");
  auto traced = [&](const Files& fixture, const std::vector<std::string>& inject) {
    std::vector<std::string> argv = StraceArgs(strace, inject, Join(kCalls, ",") + ",prlimit64", traceFile);
    argv.insert(argv.end(), v.words.begin(), v.words.end());
    Outcome o = RunIn(fixture, argv, v.env);
    std::ifstream f(traceFile);
    std::ostringstream s;
    s << f.rdbuf();
    return std::make_pair(o, Count(s.str()));
  };
  std::vector<std::string> inject;
  if (v.inPlace) {
    const int unnamed = traced(v.fixture, {}).second.unnamedOpen;
    EXPECT_GT(unnamed, 0) << v.label << ": no unnamed file is opened";
    ref.permanent = "openat:error=EACCES:when=" + std::to_string(unnamed);
    inject.push_back(ref.permanent);
  }
  auto [full, counts] = traced(v.fixture, inject);
  ref.counts = counts;
  ref.exitCode = full.exitCode;
  ref.newIni = DigestOf(full.files["a.ini"]);
  EXPECT_TRUE(full.exitCode == 0 && !ShowsError(full)) << v.label << " fails without a fault:\n"
                                                       << full.out << full.err;

  std::vector<Files> partial;
  for (const Files& fixture : PartialFixtures(v)) partial.push_back(traced(fixture, inject).first.files);
  ref.allowed = AllowedStates(v, full.files, partial, checks.groupBackupOfRealState);
  return ref;
}

struct Job {
  std::size_t variant;
  std::string call, error;
  int n;  // counted from the process's start
};

std::vector<Job> Jobs(const std::vector<Variant>& rows, const std::vector<Reference>& refs, const Checks& checks) {
  std::vector<Job> jobs;
  std::mt19937 pick(Seed());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const auto& call : kCalls) {
      if (checks.calls.count(call) == 0) continue;
      if (rows[r].inPlace && call == "openat") continue;  // taken by the injection that sends it in place
      const auto found = refs[r].counts.inMain.find(call);
      if (found == refs[r].counts.inMain.end()) continue;
      const int first = refs[r].counts.before.count(call) ? refs[r].counts.before.at(call) + 1 : 1;
      const int last = first + found->second - 1;
      if (FullMode() || checks.everyN) {
        for (int n = first; n <= last; ++n)
          for (const auto& e : kErrors) jobs.push_back({r, call, e, n});
        continue;
      }
      std::uniform_int_distribution<int> anyN(first, last);
      std::uniform_int_distribution<std::size_t> anyError(0, kErrors.size() - 1);
      jobs.push_back({r, call, kErrors[anyError(pick)], anyN(pick)});
      if (kAlwaysInterrupted.count(call)) jobs.push_back({r, call, "EINTR", anyN(pick)});
    }
  }
  return jobs;
}

// A write over the old file that failed names the work file that keeps the
// new content; that file is meant to stay, and must hold all of it.
bool TakeKeptWorkFile(const Reference& ref, Outcome& o, std::string& why) {
  static const std::regex kept(R"(bleibt erhalten in: ([^\n]+))");
  std::smatch m;
  if (!std::regex_search(o.err, m, kept)) return false;
  std::string path = m[1];
  const auto slash = path.rfind("/TEMP/");
  const std::string name = slash == std::string::npos ? path.substr(path.rfind('/') + 1) : path.substr(slash + 1);
  const auto it = o.files.find(name);
  if (it == o.files.end() || DigestOf(it->second) != ref.newIni) {
    why = "the work file named on standard error does not hold the new content: " + name;
    return false;
  }
  o.files.erase(it);
  return true;
}

struct Series {
  Tally tally;
  long kept = 0;  // runs in place that failed and kept the new content in the named work file
  long sanitizerRuntimeHit = 0;
};

void RunSeries(Checks checks, Series& series) {
  std::string why;
  const std::string strace = Strace(why);
  if (strace.empty()) GTEST_SKIP() << why;
#ifdef QUENDAL_FAULTS_SANITIZED
  if (checks.calls.erase("mmap") > 0)
    std::cout << "mmap is not failed under the sanitizers: their runtime maps its own memory and cannot do without\n";
  // Runs are slower there; the small files give every path.
  if (!FullMode() && checks.sizes.size() > 1) checks.sizes.resize(1);
#endif
  const std::vector<Variant> rows = Table(checks);
  std::vector<Reference> refs(rows.size());
  ForEachParallel(rows.size(), [&](std::size_t r) { refs[r] = MakeReference(strace, rows[r], checks); });
  if (::testing::Test::HasFailure()) return;
  const std::vector<Job> jobs = Jobs(rows, refs, checks);
  std::cout << rows.size() << " rows, " << jobs.size() << " injected runs"
            << (FullMode() || checks.everyN ? " (every N)" : " (a sample)") << std::endl;
  Tally& t = series.tally;
  ForEachParallel(jobs.size(), [&](std::size_t k) {
    const Job& job = jobs[k];
    const Variant& v = rows[job.variant];
    const Reference& ref = refs[job.variant];
    std::vector<std::string> inject = {job.call + ":error=" + job.error + ":when=" + std::to_string(job.n)};
    if (!ref.permanent.empty()) inject.push_back(ref.permanent);
    std::vector<std::string> argv = StraceArgs(strace, inject, job.call + (v.inPlace ? ",openat" : ""), "/dev/null");
    argv.insert(argv.end(), v.words.begin(), v.words.end());
    Outcome o = RunIn(v.fixture, argv, v.env);
    // The sanitizers' runtime makes calls of its own (it probes memory
    // through a pipe); a fault that hits one of those says nothing here.
    if (o.err.find("SanitizerTool: CHECK failed") != std::string::npos) {
      std::lock_guard<std::mutex> hold(t.lock);
      ++series.sanitizerRuntimeHit;
      return;
    }
    std::string keptWhy;
    const bool kept = v.inPlace && TakeKeptWorkFile(ref, o, keptWhy);
    Verdict verdict = Judge(ref.allowed, o.files);
    // In place, the old file may be half written when the named work file holds it all.
    if (kept) verdict.torn = false;
    // A work file whose removal failed may stay when an error line says so.
    if (verdict.leftover && job.call == "unlink" && job.error != "EINTR" && o.exitCode != 0 && ShowsError(o))
      verdict.leftover = false;
    const bool crash = (o.exitCode > 128 && o.exitCode <= 128 + 64) ||
                       o.err.find("ERROR: AddressSanitizer") != std::string::npos ||
                       o.err.find("runtime error:") != std::string::npos;
    const bool silent = !verdict.made && (o.exitCode == 0 || !ShowsError(o));
    const bool eintr = job.error == "EINTR" && (!verdict.made || o.exitCode != ref.exitCode);
    const std::string where = v.label + ": " + job.call + " " + job.error + " at N=" + std::to_string(job.n) +
                              " -> exit " + std::to_string(o.exitCode) + "; " + verdict.detail + keptWhy +
                              o.err.substr(0, 200);
    std::lock_guard<std::mutex> hold(t.lock);
    ++t.runs;
    series.kept += kept;
    if (verdict.torn || !keptWhy.empty()) ++t.torn;
    if (silent) ++t.silent;
    if (verdict.leftover) ++t.leftovers;
    if (eintr) ++t.eintrFailures;
    if (crash) ++t.crashes;
    if (verdict.torn || !keptWhy.empty()) t.Note("torn", where);
    if (silent) t.Note("silent", where);
    if (verdict.leftover) t.Note("leftover", where);
    if (eintr) t.Note("EINTR", where);
    if (crash) t.Note("crash", where);
  });
}

void ExpectClean(const Series& s) {
  const Tally& t = s.tally;
  std::cout << t.Summary() << "\nkept work files of failed writes in place: " << s.kept << std::endl;
  if (s.sanitizerRuntimeHit > 0)
    std::cout << "runs whose fault hit the sanitizers' own calls (not judged): " << s.sanitizerRuntimeHit << std::endl;
  EXPECT_GT(t.runs, 0);
  EXPECT_EQ(t.torn, 0) << t.Summary();
  EXPECT_EQ(t.silent, 0) << t.Summary();
  EXPECT_EQ(t.leftovers, 0) << t.Summary();
  EXPECT_EQ(t.eintrFailures, 0) << t.Summary();
  EXPECT_EQ(t.crashes, 0) << t.Summary();
}

void RunAndExpectClean(const Checks& checks) {
  Series s;
  RunSeries(checks, s);
  if (!::testing::Test::HasFailure() && s.tally.runs > 0) ExpectClean(s);
}

TEST(Injection, EveryFileOldOrNewNothingLeftEveryFailureReported) {
  RunAndExpectClean({.sizes = {Size::kSmall, Size::kMegabyte}});
}

TEST(Injection, GroupBackupHoldsTheFileAsItWasBeforeTheGroup) {
  RunAndExpectClean({.sizes = {Size::kSmall}, .onlyGroupRows = true, .groupBackupOfRealState = true});
}

// Removals are few: each of them fails, with each error, in every row.
TEST(Injection, FailedRemovalOfAWorkFileIsAnErrorLine) {
  RunAndExpectClean({.sizes = {Size::kSmall}, .calls = {"unlink"}, .everyN = true});
}

// A file of more than 10,001 lines has a line index: an unnamed file in TEMP.
TEST(Injection, ManyLinesLeaveNoLineIndexBehind) { RunAndExpectClean({.sizes = {Size::kMegabyteManyLines}}); }

}  // namespace
}  // namespace faults
