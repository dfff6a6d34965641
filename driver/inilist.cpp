// INI file lists: "@list" names one INI file per line; "pre@list@post" puts
// each line of the list into a path between a prefix and a suffix.
#include "driver/inilist.h"

#include "driver/commands.h"
#include "driver/textlines.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "support/dos.h"
#include "support/log.h"
#include "support/strings.h"

namespace driver {

namespace {


struct ListArgument {
  bool valid = false;
  bool pathParts = false;
  std::string listName;
  std::string prefix;
  std::string suffix;
};

ListArgument SplitListArgument(const std::string& arg) {
  ListArgument a;
  const int ats = xConvert::CountChar(arg, '@');
  if (ats == 1 && arg[0] == '@') {
    a.valid = true;
    a.listName = arg.substr(1);
  } else if (ats == 2) {
    const std::size_t first = arg.find('@');
    const std::size_t second = arg.find('@', first + 1);
    a.valid = true;
    a.pathParts = true;
    a.prefix = arg.substr(0, first);
    a.listName = arg.substr(first + 1, second - first - 1);
    a.suffix = arg.substr(second + 1);
  }
  return a;
}

// The argument upper-cased with the list part highlighted.
std::string PatternShown(const std::string& arg) {
  std::string shown = xConvert::UpperCase(arg);
  const std::size_t first = shown.find('@');
  shown[first] = '$';
  shown[shown.find('@', first + 1)] = '%';
  return shown;
}

}  // namespace

void ProcessIniList(const engine::CommandEntry* command) {
  const std::string arg = run::Token(1);
  const ListArgument list = SplitListArgument(arg);
  // Three or more "@" are neither form: the whole argument is the missing list.
  if (!list.valid) {
    run::ReportError(run::kErrFileMissing, arg);
    return;
  }
  if (!xDos::FileExists(list.listName)) {
    run::ReportError(run::kErrFileMissing, list.listName);
    return;
  }
  if (list.pathParts) {
    run::ShowInfo("Hole Teile des Dateipfads aus Liste: $" + list.listName + "% ");
    run::ShowInfo("Dateipfad Bestimmungsform: " + PatternShown(arg));
  } else {
    run::ShowInfo("Hole INI-Dateiname aus Liste: $" + list.listName + "% ");
  }
  run::ShowInfo(xConvert::RepeatChar(79, '\xCD'));

  TextLines lines(list.listName);
  std::string line;
  while (lines.Next(line)) {
    if (!line.empty() && line[0] == ';') continue;
    const std::string trimmed = xConvert::TrimRight(line);
    if (trimmed.empty()) continue;
    if (xLog::logEnabled) xLog::xAddLog("Dateiname: " + line);
    // The whole path part counts: cut to an 8.3 length, a long directory
    // name could name another existing directory.
    if (list.pathParts)
      run::Tokens[1] = xConvert::Cut255(list.prefix + trimmed + list.suffix);
    else
      run::Tokens[1] = xConvert::Cut255(line);
    ExecuteCommand(command);
    run::ShowInfo(xConvert::RepeatChar(79, '\xC4'));
  }
}

}  // namespace driver
