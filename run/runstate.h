// The run-wide records: options, run state, call tokens and work-file names.
// They live for the whole run; the option scans and batch lines change them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace run {

// /M: the most actions a command takes. 0, or no /M at all, means no limit.
constexpr std::int32_t kNoActionLimit = 2147483647;
constexpr std::int32_t ActionLimit(std::int32_t m) { return m == 0 ? kNoActionLimit : m; }

struct RunOptions {
  bool quiet = false;                // /Q
  bool quietPlus = false;            // /Q+
  bool backup = false;               // /S
  bool checkDuplicates = false;      // /D
  bool force = false;                // /F (batch lines: /F- and /F+)
  bool overwriteTarget = false;      // /Ü
  bool appendTarget = false;         // /A
  bool insertAtTop = false;          // /O
  bool noErrorBeep = false;          // /T
  bool extendAfterSeparator = false; // /V
  bool netCfgMode = false;           // /NETCFG
  bool dryRun = false;               // /N: everything as usual, but no file is written
  bool showDiff = false;             // /DIFF: a unified diff of every change on standard output
  std::int32_t maxActions = kNoActionLimit;  // /M
  // /W: one character each, a byte or a UTF-8 character; the byte 0 is none.
  std::string wildcardFirst = "#";   // stands for one character
  std::string wildcardSecond = "?";  // stands for any run
  std::string separator = "=";
  int batchToken = 0;                // /B
};

// The run's error numbers. The last one reported is the exit status, and
// an error without a number of its own counts as kUnnumbered.
namespace error {
enum Number : int {
  kNone = 0,
  kNoSpace = 10,            // too little free space on the disk
  kReadOnly = 11,           // the INI file may not be written
  kIniFileMissing = 12,
  kNotRegular = 13,         // the INI file is a FIFO, device or directory
  kNoFileAssigned = 20,     // a file parameter lacks its "@"
  kFileMissing = 21,
  kTargetExists = 22,       // an export target that may not be replaced
  kCannotView = 30,
  kNoSectionsToView = 31,
  kSectionPresent = 40,
  kSectionMissing = 41,
  kLineMissing = 42,        // a line pattern fits no line
  kSectionNotUnique = 43,
  kSectionNameInvalid = 44,  // a new header would not read back as its section
  kSyntaxShown = 50,        // a call without words
  kHelpShown = 51,
  kNoShell = 70,
  kShellFailed = 71,
  kUnnumbered = 99,
};
}  // namespace error

// What token 1 names: the INI file itself, or a list of INI files ("@list").
enum FileMode : int { kOneIniFile = 1, kIniList = 2 };

struct RunState {
  FileMode fileMode = kOneIniFile;
  int firstOptionToken = 1;
  std::uint16_t lastErrorNumber = 0;
  // The run's exit status: the number of the last error shown as "Fehler: ",
  // 0 while there was none. Warnings under /F+ and /F- and information lines
  // leave it alone.
  int exitStatus = 0;
  bool errorFileUsed = false;
  bool forceOverride = false;
  bool savedForce = false;
};

constexpr int kTokenCount = 20;
// Random letters in a work-file name: 26^8 names, so no flood of files can take them all.
constexpr int kWorkNameLetters = 8;

extern RunOptions Options;
extern RunState State;
// Index 1..20; index 0 is unused and always empty.
extern std::array<std::string, kTokenCount + 1> Tokens;
extern std::string LastCallLine;
extern std::string IndexFileName;
extern std::string TempFileName;
extern std::string TitleLine;
extern std::int32_t FreeSpace;

// Token i, or empty for i outside 1..20.
const std::string& Token(int i);

// The one place work-file names are made: "INI-", random letters and
// `extension` in `dir` (empty for the current directory, else ending with
// its separator).
std::string WorkFileName(const std::string& dir, std::string_view extension);
// The directory of the work files (that of TempFileName), as WorkFileName takes it.
std::string WorkFileDirectory();
// Draws both work-file names with the same letters in `dir`.
void DrawWorkFileNames(const std::string& dir);
// Draws them anew in their directory; called when a work-file name is
// already taken by an entry this run did not create.
void DrawWorkFileNames();

// Back to the start of a run (defaults, empty tokens). Used at start and by tests.
void ResetRunState();

// Splits a call line into the 20 tokens: blanks separate, quotes group,
// surplus tokens beyond the 20th are dropped.
void TokenizeCallLine(const std::string& line);

}  // namespace run
