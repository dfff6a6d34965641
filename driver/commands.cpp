// Command recognition with the per-command options, and ExecuteCommand.
#include "driver/commands.h"

#include "engine/commandtable.h"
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

namespace driver {

namespace {

using namespace engine;

// Codes of the pseudo-commands given in place of the INI file.
constexpr int kDelay = 24;
constexpr int kEcho = 25;
constexpr int kBeep = 26;

}  // namespace

bool IsOverwriteOption(const std::string& upper) { return upper == "/\x9A" || upper == "/\xC3\x9C"; }

std::int32_t OptionNumber(const std::string& token) {
  return xConvert::StrToLong(xConvert::TrimBoth(token.size() > 2 ? token.substr(2) : std::string()));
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

  if (const engine::CommandEntry* c = engine::FindCommand(xConvert::UpperCase(Token(2)))) {
    State.commandCode = c->code;
    State.firstOptionToken = c->firstOptionToken;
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
  const engine::CommandEntry* entry = engine::FindCommandByCode(State.commandCode);
  if (Options.backup && entry && entry->backup) engine::MakeBackup();
  if (entry) entry->handler();
  xText::ReleaseTextIndex();
}

}  // namespace driver
