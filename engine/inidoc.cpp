// Loading an INI file into the text base and its section table, and looking
// sections up. This is the one place that says what a section header is.
#include "engine/inidoc.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "engine/commit.h"
#include "engine/group.h"
#include "engine/wildcard.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "support/strings.h"
#include "textstore/textbase.h"

namespace engine {

SectionTable SectionIndex;
MatchTable MatchList;

namespace {

constexpr std::string_view kWholeFileParameter = "????";

// Section names are identified by their first 60 characters, upper-cased.
std::string SectionKey(std::string_view text) {
  std::string key = xConvert::UpperCase(text);
  if (key.size() > kSectionNameMax) key.resize(kSectionNameMax);
  return key;
}

bool IsCandidate(std::string_view line, bool netCfg) {
  return netCfg ? line[0] != ' ' : line.find('[') != std::string_view::npos;
}

// The key of the section that line heads, or false when it heads none. Blanks
// around the line go; TAB is no blank here, so a TAB before "[" keeps the line
// from being a header, while one inside the name counts as a blank. Works on
// views of the line: loading does this for every candidate of a large file.
bool HeaderKey(std::string_view line, bool netCfg, std::string& key) {
  const std::size_t end = line.find_last_not_of(' ');
  if (end == std::string_view::npos) return false;
  std::string_view text = line.substr(0, end + 1);
  text.remove_prefix(text.find_first_not_of(' '));
  const char c = text[0];
  if (netCfg ? (c == '\t' || c == ';') : c != '[') return false;
  // A TAB at the end is a blank at the end; c is neither, so text stays non-empty.
  text = text.substr(0, text.find_last_not_of(" \t") + 1);
  if (text.find('\t') == std::string_view::npos) {
    key = SectionKey(text);
  } else {
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '\t', ' ');
    key = SectionKey(spaced);
  }
  return true;
}

}  // namespace

bool WholeFileMode() { return run::Token(3) == kWholeFileParameter; }

void LoadIniDocument() { LoadIniDocument(run::Token(1)); }

void LoadIniDocument(const std::string& ini) {
  xText::SetIndexFile(run::IndexFileName);
  UseIniAsText(ini);
  xText::BuildTextIndex();
  MatchList.MatchCount = 0;
  MatchList.Entries.resize(1);
  const std::int32_t lines = xText::LineCount();
  run::ContinueFileStatus("mit $" + std::to_string(lines) + "% Zeilen", false);

  xText::OpenTextBase();
  SectionIndex.Count = 0;
  SectionIndex.Entries.resize(1);
  if (WholeFileMode()) {
    SectionEntry whole;
    whole.Name = kWholeFileName;
    whole.FirstLine = 1;
    whole.LastLine = lines < 1 ? 1 : lines;
    SectionIndex.Entries.push_back(whole);
    SectionIndex.Count = 1;
    run::ContinueFileStatus(" ohne Abschnitte", true);
    xText::CloseTextBase();
    return;
  }

  const bool netCfg = run::Options.netCfgMode;
  for (std::int32_t n = 1; n <= lines; ++n) {
    // Most lines of a large file are no header: skip them without reading them out.
    if (!netCfg) n = xText::NextLineMayContain(n, '[');
    if (n > lines) break;
    const std::string line = xText::ReadLine(n);
    if (line.empty() || !IsCandidate(line, netCfg)) continue;
    SectionEntry entry;
    if (!HeaderKey(line, netCfg, entry.Name)) continue;
    if (SectionIndex.Count > 0) SectionIndex.Entries[SectionIndex.Count].LastLine = n - 1;
    entry.FirstLine = n;
    SectionIndex.Entries.push_back(std::move(entry));
    ++SectionIndex.Count;
  }
  if (SectionIndex.Count > 0) SectionIndex.Entries[SectionIndex.Count].LastLine = lines;
  run::ContinueFileStatus(" und $" + std::to_string(SectionIndex.Count) + "% Abschnitten", true);
  xText::CloseTextBase();
}

SectionFound FindSection(std::string_view name) {
  MatchList.MatchCount = 0;
  MatchList.Entries.resize(1);
  if (name == kWholeFileParameter) {
    if (SectionIndex.Count < 1) return {};
    MatchList.MatchCount = 1;
    MatchList.Entries.push_back(1);
    return {true, 1};
  }
  const std::string key = SectionKey(name);
  for (int i = 1; i <= SectionIndex.Count; ++i) {
    if (!WildcardMatch(key, SectionIndex.Entries[i].Name)) continue;
    MatchList.Entries.push_back(i);
    ++MatchList.MatchCount;
  }
  if (MatchList.MatchCount == 0) return {};
  return {true, MatchList.Entries[1]};
}

bool IsRealHeader(std::string_view name) {
  const run::RunOptions& options = run::Options;
  if (name.empty() || name.find_first_of("\r\n\x1A") != std::string_view::npos) return false;
  if (HoldsWildcard(name)) return false;
  // The same steps as loading takes with a line.
  if (!IsCandidate(name, options.netCfgMode)) return false;
  std::string key;
  if (!HeaderKey(name, options.netCfgMode, key)) return false;
  return key == SectionKey(name);
}

bool RefuseHeader(const std::string& name) {
  if (IsRealHeader(name)) return false;
  run::ReportError(run::kErrText, xConvert::Cut255("Abschnittsname ung\x81ltig: " + name),
                      run::error::kSectionNameInvalid);
  return true;
}

bool IsMatched(int s) {
  // Ascending, so a walk over many thousand sections stays fast.
  const auto begin = MatchList.Entries.begin() + 1;
  return std::binary_search(begin, begin + MatchList.MatchCount, s);
}

}  // namespace engine
