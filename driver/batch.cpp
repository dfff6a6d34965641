// Batch mode: every line of a control file is a call of its own, with the
// pseudo-commands in between and, under /Q, a status bar of the progress.
// Consecutive lines on one INI file form a group that changes a working copy,
// so the file is replaced once per group rather than once per line.
#include "driver/batch.h"

#include <cstdint>

#include "driver/commands.h"
#include "driver/inilist.h"
#include "driver/options.h"
#include "driver/textlines.h"
#include "engine/commandtable.h"
#include "engine/commit.h"
#include "engine/group.h"
#include "engine/envblock.h"
#include "run/envrefs.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "screen/screen.h"
#include "screen/scrstack.h"
#include "support/dos.h"
#include "support/log.h"
#include "support/strings.h"

namespace driver {

namespace {

constexpr int kBarWidth = 40;
constexpr unsigned char kBarEmpty = 176;
constexpr unsigned char kBarFilled = 178;

// The status bar: its row of the console window and the progress through the
// control file, counted in line characters without the line ends.
struct StatusBar {
  int row = 1;
  std::int64_t total = 0;
  std::int64_t done = 0;
  int drawn = 0;   // filled cells on the screen now
};

StatusBar Bar;

// The bar's own rule for the filled part, so that an update that would draw
// the same cells again can be left out.
int FilledCells(std::int64_t done, std::int64_t total) {
  if (total <= 0) return 0;
  const std::int64_t cells = done * 100 / total * kBarWidth / 100;
  return static_cast<int>(cells < 0 ? 0 : cells > kBarWidth ? kBarWidth : cells);
}

void SetUpStatusBar() {
  if (run::Options.quietPlus) return;
  xCrt::GotoXY(1, xCrt::WhereY());
  Bar.row = xCrt::WhereY();
  Bar.drawn = 0;
  xScr::ProgressBar(1, Bar.row, 0, 0, kBarWidth, kBarEmpty, 2);
  xCrt::GotoXY(1, Bar.row);
}

void UpdateStatusBar() {
  const int filled = FilledCells(Bar.done, Bar.total);
  if (filled == Bar.drawn) return;
  // The bar takes 32-bit figures; halving both keeps the proportion.
  std::int64_t done = Bar.done, total = Bar.total;
  while (total > INT32_MAX) {
    done /= 2;
    total /= 2;
  }
  xScr::ProgressBar(1, Bar.row, static_cast<std::int32_t>(done), static_cast<std::int32_t>(total), kBarWidth,
                    kBarFilled, 0);
  // The cursor stays at the start of the bar's row, where the bar put it.
  xCrt::GotoXY(1, Bar.row);
  Bar.drawn = filled;
}

// Erases the cursor's row: a carriage return, 79 blanks, a carriage return.
// Only a terminal shows it; plain output has no bar to erase.
void EraseStatusRow() {
  xCrt::DrawTextAt(1, xCrt::WhereY(), std::string(79, ' '));
  xCrt::GotoXY(1, xCrt::WhereY());
}

bool IsSkipped(const std::string& line) {
  return (!line.empty() && line[0] == ';') || xConvert::TrimRight(line).empty();
}

// The options a control-file line sets for itself alone: /D and /F come back
// to their call-line state before every line, and /F- or /F+ give the force
// back after it. (/M starts afresh in every ParseCommand.)
class LineOptions {
 public:
  LineOptions() : duplicates_(run::Options.checkDuplicates), force_(run::Options.force) {}

  void BeforeLine() const {
    if (!duplicates_) run::Options.checkDuplicates = false;
    if (!force_) run::Options.force = false;
  }

  static void AfterLine() {
    if (!run::State.forceOverride) return;
    run::Options.force = run::State.savedForce;
    run::State.forceOverride = false;
  }

 private:
  bool duplicates_;
  bool force_;
};

// Whether the line's command reaches the file `ini` in another role than its
// INI file: as its block file or export target (with or without the leading
// character that a file parameter drops, "@" or not) or as a file that no
// token names.
bool NamesFileElsewhere(const engine::CommandEntry* entry, const std::string& ini) {
  if (entry == nullptr) return false;
  if (entry->fileOutsideTokens != nullptr) return xDos::IsSameFile(entry->fileOutsideTokens(), ini);
  if (entry->fileToken == 0) return false;
  const std::string& token = run::Token(entry->fileToken);
  if (token.empty()) return false;
  const std::string rest = xConvert::TrimRight(token.substr(1));
  return xDos::IsSameFile(token, ini) || (!rest.empty() && xDos::IsSameFile(rest, ini));
}

// Decides, once the line is parsed, whether it goes on the current group,
// ends it, or starts a new one. Lines that run no command on one INI file end
// a group; so does a line on another file (by name) and one that reaches the
// group's file in another role. A file that also takes the log's records is
// never grouped, as those records would land in it between the lines.
void PlaceInGroup(const engine::CommandEntry* entry) {
  const bool onOneFile = run::State.fileMode == run::kOneIniFile && (entry == nullptr || entry->place == engine::Place::kCommand);
  const std::string& ini = run::Token(1);
  if (engine::InGroup() && (!onOneFile || engine::GroupFile() != ini || NamesFileElsewhere(entry, ini)))
    engine::EndGroup();
  if (engine::InGroup() || !onOneFile || !xDos::FileExists(ini) || NamesFileElsewhere(entry, ini)) return;
  if (xDos::IsSameFile(ini, "QUENDAL.ERR") || xDos::IsSameFile(ini, xLog::LogFileName())) return;
  engine::BeginGroup(ini);
}

void RunBatchLine(std::string line, const LineOptions& options) {
  options.BeforeLine();
  // Lines have no length limit, so neither has their expansion; each token is
  // still cut to 255 by the tokenizer.
  if (xConvert::CountChar(line, '%') >= 2) run::ExpandEnvironmentRefs(line, std::string::npos);
  run::TokenizeCallLine(line);

  // Neither parsed nor logged as a batch line.
  const std::string first = xConvert::UpperCase(run::Token(1));
  if (const engine::CommandEntry* p = engine::FindPseudoCommand(first, engine::Place::kControlFileOnly)) {
    engine::EndGroup();
    p->handler();
    return;
  }
  const engine::CommandEntry* entry = ParseCommand();
  // /N and /DIFF hold for the whole run or not at all: a line that asks for a
  // dry run or a diff the run does not make would otherwise change the file.
  if (const std::string mode = RunModeNotInForce(run::State.firstOptionToken); !mode.empty()) {
    if (xLog::logEnabled) xLog::xAddLog("Batchzeile: " + line);
    // The line's /F- or /F+ is for its command's errors, and the command does not run.
    LineOptions::AfterLine();
    run::ReportError(run::kErrText, "Option " + mode + " gilt nur in der Aufrufzeile: Zeile nicht ausgef\x81hrt.");
    return;
  }
  PlaceInGroup(entry);
  if (xLog::logEnabled) xLog::xAddLog("Batchzeile: " + line);
  if (run::State.fileMode == run::kOneIniFile) {
    if (entry && entry->movesStatusBar) {
      entry->handler();
      // The text moved the cursor: the bar goes on below it.
      SetUpStatusBar();
    } else {
      ExecuteCommand(entry);
    }
  } else {
    ProcessIniList(entry);
  }
  LineOptions::AfterLine();
}

}  // namespace

void RunControlFile(const std::string& name) {
  const LineOptions lineOptions;
  if (!xDos::FileExists(name)) {
    run::ReportError(run::kErrFileMissing, name);
    return;
  }
  run::ShowInfo("Bearbeite Batchfile $" + xConvert::UpperCase(name) + "% ");
  run::ShowInfo(xConvert::RepeatChar(79, '\xCD'));
  Bar = StatusBar{};
  if (run::Options.quiet) {
    SetUpStatusBar();
    Bar.total = xDos::FileSizeOf(name);
  }

  // A run that ends inside a group leaves the group's file as it was.
  struct GroupGuard {
    ~GroupGuard() { engine::AbandonGroup(); }
  } guard;
  TextLines lines(name);
  std::string line;
  while (lines.Next(line)) {
    Bar.done += static_cast<std::int64_t>(line.size());
    if (!IsSkipped(line)) {
      RunBatchLine(line, lineOptions);
      run::ShowInfo(xConvert::RepeatChar(79, '\xC4'));
    }
    if (run::Options.quiet && !run::Options.quietPlus) UpdateStatusBar();
  }
  engine::EndGroup();

  if (run::Options.quiet) EraseStatusRow();
}

}  // namespace driver
