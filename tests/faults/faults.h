// The fault harness: runs the real binary in a fresh directory per run, with
// one system call made to fail (through strace) or the process killed, and
// judges what it left: every file it writes old or new, nothing left behind,
// every failure reported.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace faults {

// Relative path -> bytes; a directory is "name/" with no bytes. In a
// fixture, kCopyOf and a path stand for that file's bytes: large files are
// written once and copied.
using Files = std::map<std::string, std::string>;
extern const std::string kCopyOf;
using Env = std::map<std::string, std::string>;

// QUENDAL_FAULTS=full runs every N of every call; otherwise a sample.
bool FullMode();
// The sample's seed: QUENDAL_FAULTS_SEED, or drawn and printed.
unsigned Seed();
// How many runs go at once: QUENDAL_FAULTS_JOBS, default 4.
int Jobs();

// The strace program, or empty with the reason in `why`.
std::string Strace(std::string& why);

struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
  Files files;  // the directory after the run
};

// Writes `fixture` into the fresh directory, runs argv there (argv[0] a
// path) with the pinned environment and `env`, and reads the directory back.
// `args` may name the directory as "{dir}".
Outcome RunIn(const Files& fixture, const std::vector<std::string>& argv, const Env& env);
Files Snapshot(const std::string& dir);
void WriteFixture(const std::string& dir, const Files& fixture);

// Calls f(0..n-1), Jobs() at a time.
void ForEachParallel(std::size_t n, const std::function<void(std::size_t)>& f);

// Whether a run shows an error: a run-time error on standard error, or an
// error line on the screen.
bool ShowsError(const Outcome& o);

// Every line of the log that the run added is a whole record ("DD-MM-YYYY
// HH:MM:SS text" and a line end) behind the log's old bytes.
bool LogGrewByWholeRecords(const std::string& before, const std::string& after);

// A file's content by its digest: the references of a table hold many
// versions of large files, and a test process that forks for every run
// should stay small.
using Digest = std::size_t;
Digest DigestOf(const std::string& bytes);
// The digest of a fixture's value, kCopyOf resolved.
Digest FixtureDigest(const std::string& value);

// What a run may leave: for each file every content it may hold (absent as
// the content "\x01absent"), and which files the run is expected to end
// with when it made its change.
struct Allowed {
  std::map<std::string, std::set<Digest>> contents;
  std::map<std::string, Digest> made;  // the complete new state (log excluded)
  std::string logName;                 // judged by LogGrewByWholeRecords instead
  std::string logBefore;
};
extern const char* const kAbsent;

struct Verdict {
  bool torn = false;               // a file neither old nor new
  bool leftover = false;           // a file beside them or in TEMP that should not be there
  bool made = false;               // every file holds its new content
  std::vector<std::string> extra;  // the names of the leftovers
  std::string detail;
};
Verdict Judge(const Allowed& allowed, const Files& after);

// Tallies of a series of runs, with the first examples of each kind.
struct Tally {
  std::mutex lock;
  long runs = 0, torn = 0, silent = 0, leftovers = 0, eintrFailures = 0, crashes = 0;
  std::map<std::string, std::vector<std::string>> examples;  // by kind
  void Note(const std::string& kind, const std::string& what);
  std::string Summary() const;
};

}  // namespace faults
