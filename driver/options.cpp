// The option table and the one scan that reads it for both kinds of line.
#include "driver/options.h"

#include <array>
#include <string>
#include <vector>

#include "engine/group.h"
#include "platform/runchanges.h"
#include "platform/utf8.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "support/cp437.h"
#include "support/dos.h"
#include "support/log.h"
#include "support/strings.h"

namespace driver {

namespace {

struct OptionRule {
  const char* token;         // upper case
  bool prefix;               // compared on its first two characters only
  bool callLine;             // read by the call-line scan
  bool inCommand;            // read by the command scan, so also from control-file lines
  void (*apply)(int index, const std::string& token);
};

void Overwrite(int, const std::string&) {
  run::Options.overwriteTarget = true;
  run::Options.appendTarget = false;
}

void ForceOverride(int, const std::string& token) {
  run::State.savedForce = run::Options.force;
  run::State.forceOverride = true;
  run::Options.force = token[2] == '+';
}

// The characters of an option's value: whole UTF-8 characters where the value
// is UTF-8, else single bytes (code page 437).
std::vector<std::string> OptionCharacters(const std::string& value) {
  const bool utf8 = xConvert::IsUtf8Text(value);
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t n = utf8 ? platform::utf8::SequenceLength(value, i) : 1;
    characters.push_back(value.substr(i, n));
    i += n;
  }
  return characters;
}

void Wildcards(int, const std::string& token) {
  const std::vector<std::string> given = OptionCharacters(token.substr(2));
  auto at = [&](std::size_t k) { return k < given.size() ? xConvert::UpperCase(given[k]) : std::string(1, '\0'); };
  run::Options.wildcardFirst = at(0);
  run::Options.wildcardSecond = at(1);
  run::Options.separator = at(2);
}

void Log(int, const std::string& token) {
  std::string name = token.size() == 2 ? std::string("QUENDAL.LOG") : token.substr(2);
  xLog::logEnabled = true;
  xLog::xOpenLog(name);
  run::WriteHighlightedLine("Schreibe Ausgaben in Datei: $" + name + "%");
}

// At most one rule fits a token: no whole token starts with the two
// characters of a prefix rule.
const std::array<OptionRule, 18> kOptions = {{
    {"/B", true, true, false, [](int i, const std::string&) { run::Options.batchToken = i; }},
    {"/\x9A", false, true, true, Overwrite},       // /Ü in code page 437
    {"/\xC3\x9C", false, true, true, Overwrite},   // /Ü in UTF-8
    {"/NETCFG", false, true, true, [](int, const std::string&) { run::Options.netCfgMode = true; }},
    {"/A", false, true, true, [](int, const std::string&) {
       run::Options.appendTarget = true;
       run::Options.overwriteTarget = false;
     }},
    {"/O", false, true, true, [](int, const std::string&) { run::Options.insertAtTop = true; }},
    {"/V", false, true, true, [](int, const std::string&) { run::Options.extendAfterSeparator = true; }},
    {"/T", false, true, true, [](int, const std::string&) { run::Options.noErrorBeep = true; }},
    {"/Q", false, true, false, [](int, const std::string&) { run::Options.quiet = true; }},
    {"/Q+", false, true, false, [](int, const std::string&) { run::Options.quietPlus = true; }},
    {"/S", false, true, false, [](int, const std::string&) { run::Options.backup = true; }},
    {"/D", false, true, true, [](int, const std::string&) { run::Options.checkDuplicates = true; }},
    {"/F", false, true, false, [](int, const std::string&) { run::Options.force = true; }},
    {"/F-", false, false, true, ForceOverride},
    {"/F+", false, false, true, ForceOverride},
    {"/M", true, true, true, [](int, const std::string& t) { run::Options.maxActions = OptionNumber(t); }},
    {"/W", true, true, false, Wildcards},
    {"/L", true, true, false, Log},
}};

// How the run writes, read before every other option of the call line, so
// that nothing (the log of /L) is written before the run knows it is a dry run.
struct RunMode {
  const char* token;   // upper case
  bool run::RunOptions::*flag;
};
const std::array<RunMode, 2> kRunModes = {{
    {"/N", &run::RunOptions::dryRun},
    {"/DIFF", &run::RunOptions::showDiff},
}};

void ApplyRunModes(int first) {
  for (int i = first; i <= run::kTokenCount; ++i) {
    const std::string upper = xConvert::UpperCase(run::Token(i));
    for (const RunMode& mode : kRunModes)
      if (upper == mode.token) run::Options.*mode.flag = true;
  }
}

// Drafts of a dry run stay in memory as a batch group's state does, and go
// to unnamed files in the work-file directory beyond that.
void SetUpRunModes() {
  platform::ChangeModes modes;
  modes.dryRun = run::Options.dryRun;
  modes.recordChanges = run::Options.showDiff;
  modes.memoryBound = engine::kGroupMemoryDefault;
  const std::string work = xDos::HostPath(run::TempFileName);
  const std::size_t slash = work.rfind('/');
  modes.workDirectory = slash == std::string::npos ? "." : slash == 0 ? "/" : work.substr(0, slash);
  platform::SetChangeModes(modes);
}

template <std::size_t N>
void ApplyRules(const std::array<OptionRule, N>& rules, Scan scan, int first) {
  for (int i = first; i <= run::kTokenCount; ++i) {
    const std::string& token = run::Token(i);
    if (token.empty()) continue;
    const std::string upper = xConvert::UpperCase(token);
    for (const OptionRule& rule : rules) {
      if (!(scan == Scan::kCallLine ? rule.callLine : rule.inCommand)) continue;
      if (rule.prefix ? upper.compare(0, 2, rule.token) != 0 : upper != rule.token) continue;
      rule.apply(i, token);   // as typed: /M, /W and /L read the rest of it
      break;
    }
  }
}

}  // namespace

std::int32_t OptionNumber(const std::string& token) {
  return xConvert::StrToLong(xConvert::TrimBoth(token.size() > 2 ? token.substr(2) : std::string()));
}

void ScanOptions(Scan scan, int first) {
  if (scan == Scan::kCallLine) {
    ApplyRunModes(first);
    SetUpRunModes();
  }
  ApplyRules(kOptions, scan, first);
}

std::string RunModeNotInForce(int first) {
  for (int i = first; i <= run::kTokenCount; ++i) {
    const std::string upper = xConvert::UpperCase(run::Token(i));
    for (const RunMode& mode : kRunModes)
      if (upper == mode.token && !(run::Options.*mode.flag)) return mode.token;
  }
  return {};
}

}  // namespace driver
