// Start-up, dispatch of the direct call and the run summary.
#include "driver/startup.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/commands.h"
#include "driver/inilist.h"
#include "driver/options.h"
#include "driver/screens.h"
#include "driver/textlines.h"
#include "engine/commandtable.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "platform/runchanges.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/scrstack.h"
#include "support/cp437.h"
#include "support/dos.h"
#include "support/log.h"
#include "support/strings.h"
#include "textstore/textbase.h"
#include "ui/selectbox.h"
#include "ui/viewer.h"
#include "ui/windows.h"

namespace driver {

namespace {

const int kNormal = xCrt::LightGrey, kBack = xCrt::Black;

// The call line as one text: words joined by blanks, a word holding a blank
// in quotes, so that tokenizing it gives the same words back.
std::string JoinCallLine(const std::vector<std::string>& words) {
  std::string line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) line += ' ';
    if (words[i].find(' ') != std::string::npos || words[i].empty())
      line += '"' + words[i] + '"';
    else
      line += words[i];
  }
  return line;
}

// Sets up the work-file names; false when TEMP names a missing directory
// (the run is then over, as for a path not found).
bool SetUpWorkFiles() {
  // Every run draws its own names, also in the current directory, so runs
  // side by side never share a work file.
  run::DrawWorkFileNames("");
  std::string temp = platform::GetEnv("TEMP");
  if (temp.empty()) return true;
  if (!xDos::DirExists(temp)) {
    run::ShowWarningLine("Warnung: TEMP-Verzeichnis " + temp + " ist nicht vorhanden !");
    xCrt::WriteText("\a");
    run::WriteHighlighted("\r\n*** Programm Abbruch ***\r\n");
    return false;
  }
  if (temp.back() != '\\' && temp.back() != '/') temp += '/';
  run::DrawWorkFileNames(temp);
  return true;
}

// "@-" as a word of its own, from the third on: a command's data on a
// standard stream.
bool NamesStandardStream(const std::vector<std::string>& words) {
  for (std::size_t i = 2; i < words.size(); ++i)
    if (words[i] == "@-") return true;
  return false;
}

bool LineNamesStandardStream(const std::string& line) {
  for (std::size_t at = line.find("@-"); at != std::string::npos; at = line.find("@-", at + 1)) {
    const bool startsWord = at == 0 || line[at - 1] == ' ' || line[at - 1] == '"';
    const bool endsWord = at + 2 == line.size() || line[at + 2] == ' ' || line[at + 2] == '"';
    if (startsWord && endsWord) return true;
  }
  return false;
}

// Decided before the banner: while standard output carries data (or standard
// input does, so that nothing of the screen mixes with what a script reads),
// the screen is standard error. A control file is looked through first.
bool DataOnStandardStreams(const std::vector<std::string>& words) {
  if (NamesStandardStream(words)) return true;
  for (const std::string& word : words) {
    if (xConvert::UpperCase(word).compare(0, 2, "/B") != 0) continue;
    const std::string name = word.substr(2);
    if (name.empty() || !xDos::FileExists(name) || platform::IsDirectory(name)) continue;
    TextLines lines(name);
    for (std::string line; lines.Next(line);)
      if (LineNamesStandardStream(line)) return true;
  }
  return false;
}

// /DIFF puts the diff on standard output, so the screen is standard error.
bool DiffOnStandardOutput(const std::vector<std::string>& words) {
  for (const std::string& word : words)
    if (xConvert::UpperCase(word) == "/DIFF") return true;
  return false;
}

void WriteRunSummary() {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%4.2f", xDos::ElapsedSeconds());
  xCrt::SetColours(kNormal, kBack);
  xCrt::WriteText(std::string("Laufzeit: ") + seconds + " s");
  xCrt::WriteLineEnd();
  run::WriteHighlighted("\r\n*** Programm Ende ***\r\n");
}

void Run(int argc, char** argv) {
  xDos::InitDos();
  platform::console::Init();
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  if (DataOnStandardStreams(words) || DiffOnStandardOutput(words)) platform::console::ScreenToStandardError();
  xCrt::InitScreen();
  xLog::ResetLog();
  xWin::ResetWindows();
  xKeyb::ResetKeyboard();
  xScr::InitScreenStack();
  xSBox::ResetSelectBox();
  xText::ResetTextBase();
  // A taken index-file name draws new letters for both work files.
  xText::SetIndexNameDrawer([] {
    run::DrawWorkFileNames();
    return run::IndexFileName;
  });
  xText::SetMemoryIndex(true);
  engine::SetViewer({&xView::ViewFile, &xView::ViewSections});
  xDos::StartTimer();
  run::ResetRunState();

  run::FreeSpace = static_cast<std::int32_t>(xDos::DiskFreeBytes('@'));
  if (xConvert::UpperCase(platform::GetEnv("NOSPACECHK")) == "TRUE") run::FreeSpace = 1048576;

  run::TitleLine = xScr::BuildTitleLine(" Quendal", "1.44 ", "95-97").substr(1, 79);
  // The conventions of Linux tools, as the only word of the call.
  const bool gnuCall = words.size() == 1 && (words[0] == "--help" || words[0] == "--version");
  if (gnuCall && words[0] == "--version") ShowVersion();
  ShowBanner();
  if (!SetUpWorkFiles()) throw platform::ProgramExit{platform::kPathNotFound};

  if (gnuCall) ShowHelpText();
  if (!words.empty() && words[0].find('?') != std::string::npos) ShowHelpScreen();
  if (words.empty()) ShowSyntax();

  std::string lengthText = platform::SelfPath();
  for (const auto& w : words) lengthText += " " + w;
  if (lengthText.size() > 125) {
    run::ShowWarningLine("Warnung: Es wurden mehr als 125 Zeichen direkt \x81" "bergeben, es die Gefahr das ");
    run::ShowWarningLine("         Parameter abgeschnitten werden. Besser Batchmode nutzen (Opt. /B)  ");
    xCrt::WriteText("\a");
  }

  // The shell has split the words already: word i is token i, cut to 255.
  for (auto& t : run::Tokens) t.clear();
  for (std::size_t i = 0; i < words.size() && i < static_cast<std::size_t>(run::kTokenCount); ++i)
    run::Tokens[i + 1] = xConvert::Cut255(words[i]);
  run::LastCallLine = xConvert::Cut255(JoinCallLine(words));

  ScanOptions(Scan::kCallLine, 1);
  run::Options.maxActions = run::ActionLimit(run::Options.maxActions);
  if (run::Options.dryRun) run::WriteHighlightedLine("Testlauf: es wird keine Datei ge\x84ndert.");

  if (run::Options.batchToken != 0) {
    const std::string& t = run::Token(run::Options.batchToken);
    RunControlFile(t.size() > 2 ? t.substr(2) : std::string());
  } else {
    if (const engine::CommandEntry* command = ParseCommand()) {
      if (run::State.fileMode == run::kOneIniFile) ExecuteCommand(command);
      else ProcessIniList(command);
    }
  }

  // Only what this run created goes: an entry at a work-file name that the
  // run did not create is somebody's file.
  xText::RemoveIndexFile();
  if (run::Options.showDiff) platform::WriteChangesAsDiff([](std::string_view bytes) { xDos::WriteStandardOutput(bytes); });

  if (run::State.errorFileUsed) {
    xCrt::WriteMarked(xCrt::Yellow, xCrt::Red, xCrt::Black,
                      "Achtung: Es sind Fehler aufgetreten, siehe Details in Datei : QUENDAL.ERR \a");
    xCrt::SetColours(kNormal, kBack);
    xCrt::WriteText("\r\n");
    xCrt::WriteLineEnd();
  }
  xLog::xCloseLog();
  if (!run::Options.quietPlus) WriteRunSummary();
}

}  // namespace

int Main(int argc, char** argv) {
  // Before any file is opened, so that none can take a closed stream's place.
  platform::OpenClosedStandardDescriptors();
  int code = 0;
  try {
    try {
      Run(argc, argv);
      code = run::State.exitStatus;
    } catch (const std::bad_alloc&) {
      // Lack of memory ends the run like any other run-time error.
      platform::RunTimeError(203, "memory", "");
    }
  } catch (const platform::ProgramExit& exit) {
    code = exit.code;
  }
  platform::console::Shutdown();
  return code;
}

}  // namespace driver
