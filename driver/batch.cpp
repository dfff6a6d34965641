// Batch mode: every line of a control file is a call of its own, with the
// pseudo-commands in between and, under /Q, a status bar of the progress.
#include "driver/batch.h"

#include <cstdint>

#include "driver/commands.h"
#include "driver/inilist.h"
#include "driver/textlines.h"
#include "engine/commandtable.h"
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
  if (Options.quietPlus) return;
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
  LineOptions() : duplicates_(Options.checkDuplicates), force_(Options.force) {}

  void BeforeLine() const {
    if (!duplicates_) Options.checkDuplicates = false;
    if (!force_) Options.force = false;
  }

  static void AfterLine() {
    if (!State.forceOverride) return;
    Options.force = State.savedForce;
    State.forceOverride = false;
  }

 private:
  bool duplicates_;
  bool force_;
};

void RunBatchLine(std::string line, const LineOptions& options) {
  options.BeforeLine();
  // Lines have no length limit, so neither has their expansion; each token is
  // still cut to 255 by the tokenizer.
  if (xConvert::CountChar(line, '%') >= 2) ExpandEnvironmentRefs(line, std::string::npos);
  TokenizeCallLine(line);

  // Neither parsed nor logged as a batch line.
  const std::string first = xConvert::UpperCase(Token(1));
  if (const engine::CommandEntry* p = engine::FindPseudoCommand(first, engine::Place::kControlFileOnly)) {
    p->handler();
    return;
  }
  ParseCommand();
  if (xLog::logEnabled) xLog::xAddLog("Batchzeile: " + line);
  if (State.fileMode == kOneIniFile) {
    const engine::CommandEntry* entry = engine::FindCommandByCode(State.commandCode);
    if (entry && entry->movesStatusBar) {
      entry->handler();
      // The text moved the cursor: the bar goes on below it.
      SetUpStatusBar();
    } else {
      ExecuteCommand();
    }
  } else {
    ProcessIniList();
  }
  LineOptions::AfterLine();
}

}  // namespace

void RunControlFile(const std::string& name) {
  const LineOptions lineOptions;
  if (!xDos::FileExists(name)) {
    ReportError(kErrFileMissing, name);
    return;
  }
  ShowInfo("Bearbeite Batchfile $" + xConvert::UpperCase(name) + "% ");
  ShowInfo(xConvert::RepeatChar(79, '\xCD'));
  Bar = StatusBar{};
  if (Options.quiet) {
    SetUpStatusBar();
    Bar.total = xDos::FileSizeOf(name);
  }

  TextLines lines(name);
  std::string line;
  while (lines.Next(line)) {
    Bar.done += static_cast<std::int64_t>(line.size());
    if (!IsSkipped(line)) {
      RunBatchLine(line, lineOptions);
      ShowInfo(xConvert::RepeatChar(79, '\xC4'));
    }
    if (Options.quiet && !Options.quietPlus) UpdateStatusBar();
  }

  if (Options.quiet) EraseStatusRow();
}

}  // namespace driver
