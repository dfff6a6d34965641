// The command table, ParseCommand and ExecuteCommand.
#include "driver/commands.h"

#include <array>

#include "engine/commit.h"
#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "run/envrefs.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "screen/screen.h"
#include "support/dos.h"
#include "support/log.h"
#include "support/strings.h"
#include "textstore/textbase.h"
#include "ui/viewer.h"

namespace driver {

namespace {

using namespace engine;

// Codes of the pseudo-commands given in place of the INI file.
constexpr int kDelay = 24;
constexpr int kEcho = 25;
constexpr int kBeep = 26;

const std::array<CommandEntry, 35> kCommands = {{
    {"AA", 4, 4, true, [] { AddSection(); }},
    {"AU", 5, 5, true, [] { RenameSection(); }},
    {"AK", 6, 5, true, [] { CopySection(); }},
    {"AL", 7, 4, true, [] { DeleteSections(); }},
    {"AB", 8, 5, true, [] { AppendBlockToSection(); }},
    {"AX", 15, 5, true, [] { SectionToFile(); }},
    {"AGR", 16, 4, true, [] { SectionToUpper(); }},
    {"AKL", 17, 4, true, [] { SectionToLower(); }},
    {"ZA", 9, 4, true, [] { AppendLine(); }},
    {"ZL", 10, 4, true, [] { DeleteLines(); }},
    {"ZSL", 34, 5, true, [] { ReplaceInLines(""); }},
    {"ZSE", 35, 5, true, [] { ReplaceInLines(Token(6)); }},
    {"ZE", 11, 5, true, [] { ChangeLines(); }},
    {"ZW", 12, 5, true, [] { ExtendLines(); }},
    {"ZWN", 36, 6, false, [] { ExtendLinesIf('N'); }},
    {"ZWX", 37, 6, false, [] { ExtendLinesIf('X'); }},
    {"ZGR", 18, 4, false, [] { ConvertLineCase("GG"); }},
    {"ZGG", 18, 4, false, [] { ConvertLineCase("GG"); }},
    {"ZKL", 19, 4, false, [] { ConvertLineCase("KK"); }},
    {"ZKK", 19, 4, false, [] { ConvertLineCase("KK"); }},
    {"ZX", 21, 4, false, [] { ExportLinesToFile(); }},
    {"ZXE", 33, 4, false, [] { ExportLinesToEnvironment(); }},
    {"BA", 3, 4, true, [] { AppendBlock(); }},
    {"SE", 20, 6, false, [] { SearchReplace(false); }},
    {"SX", 23, 6, false, [] { SearchReplace(true); }},
    {"ZKI", 27, 4, false, [] { ConvertLineCase("KI"); }},
    {"ZGI", 28, 4, false, [] { ConvertLineCase("GI"); }},
    {"ZIG", 29, 4, false, [] { ConvertLineCase("IG"); }},
    {"ZIK", 30, 4, false, [] { ConvertLineCase("IK"); }},
    {"ZKG", 31, 4, false, [] { ConvertLineCase("KG"); }},
    {"ZGK", 32, 4, false, [] { ConvertLineCase("GK"); }},
    {"XX", 22, 3, false, [] { RemoveBlankLines(); }},
    {"VI", 13, 3, false, [] { xView::ViewFile(); }},
    {"V1", 13, 3, false, [] { xView::ViewFile(); }},
    {"V2", 14, 3, false, [] { xView::ViewSections(); }},
}};

const CommandEntry* FindByCode(int code) {
  for (const auto& c : kCommands)
    if (c.code == code) return &c;
  return nullptr;
}

}  // namespace

bool IsOverwriteOption(const std::string& upper) { return upper == "/\x9A" || upper == "/\xC3\x9C"; }

std::int32_t OptionNumber(const std::string& token) {
  return xConvert::StrToLong(xConvert::TrimBoth(token.size() > 2 ? token.substr(2) : std::string()));
}

const CommandEntry* CommandTable(std::size_t& count) {
  count = kCommands.size();
  return kCommands.data();
}

void ParseCommand() {
  State.commandCode = 0;
  State.firstOptionToken = 1;
  State.fileMode = kOneIniFile;
  State.forceOverride = false;

  const std::string& t1 = Token(1);
  if ((!t1.empty() && t1[0] == '@') || xConvert::CountChar(t1, '@') == 2) {
    State.fileMode = kIniList;
    State.firstOptionToken = 2;
  }

  std::string command = xConvert::UpperCase(Token(2));
  for (const auto& c : kCommands) {
    if (command == c.name) {
      State.commandCode = c.code;
      State.firstOptionToken = c.firstOptionToken;
      break;
    }
  }

  Options.maxActions = 0;
  for (int i = State.firstOptionToken; i <= kTokenCount; ++i) {
    std::string upper = xConvert::UpperCase(Token(i));
    if (upper == "/D") Options.checkDuplicates = true;
    else if (upper == "/NETCFG") Options.netCfgMode = true;
    else if (IsOverwriteOption(upper)) { Options.overwriteTarget = true; Options.appendTarget = false; }
    else if (upper == "/A") { Options.appendTarget = true; Options.overwriteTarget = false; }
    else if (upper == "/O") Options.insertAtTop = true;
    else if (upper == "/T") Options.noErrorBeep = true;
    else if (upper == "/V") Options.extendAfterSeparator = true;
    else if (upper == "/F-" || upper == "/F+") {
      State.savedForce = Options.force;
      State.forceOverride = true;
      Options.force = upper == "/F+";
    }
    if (upper.compare(0, 2, "/M") == 0) Options.maxActions = OptionNumber(Token(i));
  }

  std::string first = xConvert::UpperCase(t1);
  std::size_t eq = first.find('=');
  std::string head = eq == std::string::npos ? first : first.substr(0, eq + 1);
  if (head == "/DELAY=") State.commandCode = kDelay;
  if (head == "/ECHO=") State.commandCode = kEcho;
  if (first.compare(0, 5, "/BEEP") == 0) State.commandCode = kBeep;

  if (Options.maxActions == 0) Options.maxActions = 2147483647;

  for (int i = State.firstOptionToken; i <= kTokenCount; ++i) {
    std::string& token = Tokens[static_cast<std::size_t>(i)];
    if (xConvert::CountChar(token, '%') >= 2) ExpandEnvironmentRefs(token, xConvert::kMaxStr);
  }

  if (State.commandCode == 0) {
    ReportError(kErrText, "Orginal Aufrufparameter : " + LastCallLine);
    ReportError(kErrText, "Kein g\x81" "ltiges Kommando angegeben \"" + Token(2) + "\"");
  }
}

void ExecuteCommand() {
  if (State.logActive) xLog::xAddLog(LastCallLine);

  switch (State.commandCode) {
    case kDelay: DelaySeconds(); return;
    case kEcho: EchoText(); return;
    case kBeep: BeepCommand(); return;
    default: break;
  }

  const std::string& ini = Token(1);
  if (!xDos::FileExists(ini)) {
    ReportError(kErrFileMissing, ini, error::kIniFileMissing);
    return;
  }
  if (xDos::FileAttributes(ini) & xDos::kReadOnly) {
    ReportError(kErrText, "Datei: " + ini + " ist Schreibgesch\x81tzt.", error::kReadOnly);
    return;
  }
  xCrt::SetColours(xCrt::LightGrey, xCrt::Black);
  if (!Options.quiet && !Options.quietPlus)
    xCrt::WriteMarked(xCrt::LightGrey, xCrt::Black, xCrt::White, "Bearbeite Datei: $" + ini + "% ");
  if (!(FreeSpace > 512000)) {
    ReportError(kErrText, "Nicht gen\x81gend freier Speicherplatz auf Datentr\x84ger.", error::kNoSpace);
    return;
  }
  engine::LoadIniDocument();
  const CommandEntry* entry = FindByCode(State.commandCode);
  if (Options.backup && entry && entry->backup) engine::MakeBackup();
  if (entry) entry->handler();
  xText::ReleaseTextIndex();
}

}  // namespace driver
