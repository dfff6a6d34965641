// The run-wide records and the call-line tokenizer.
#include "run/runstate.h"

#include "support/dos.h"

namespace run {

RunOptions Options;
RunState State;
std::array<std::string, kTokenCount + 1> Tokens;
std::string LastCallLine;
std::string IndexFileName = "QUENDAL.NDX";
std::string TempFileName = "QUENDAL.TMP";
std::string TitleLine;
std::int32_t FreeSpace = 0;

namespace {
constexpr std::size_t kTokenMax = 255;
const std::string kEmpty;

}  // namespace

const std::string& Token(int i) {
  if (i < 1 || i > kTokenCount) return kEmpty;
  return Tokens[static_cast<std::size_t>(i)];
}

void ResetRunState() {
  Options = RunOptions{};
  State = RunState{};
  for (auto& t : Tokens) t.clear();
  LastCallLine.clear();
  IndexFileName = "QUENDAL.NDX";
  TempFileName = "QUENDAL.TMP";
  TitleLine.clear();
  FreeSpace = 0;
}

std::string WorkFileName(const std::string& dir, std::string_view extension) {
  // Not cut to the old 64 characters: a cut path would name another directory.
  return dir + "INI-" + xDos::RandomName(kWorkNameLetters) + std::string(extension);
}

std::string WorkFileDirectory() {
  const auto pos = TempFileName.find_last_of("/\\");
  return pos == std::string::npos ? std::string() : TempFileName.substr(0, pos + 1);
}

void DrawWorkFileNames(const std::string& dir) {
  const std::string name = WorkFileName(dir, "");
  IndexFileName = name + ".NDX";
  TempFileName = name + ".TMP";
}

void DrawWorkFileNames() { DrawWorkFileNames(WorkFileDirectory()); }

void TokenizeCallLine(const std::string& line) {
  for (auto& t : Tokens) t.clear();
  LastCallLine = line;
  // A blank ends the current token; a quote switches blanks into ordinary
  // characters until the next quote, and never becomes part of a token.
  bool inQuote = false;
  int k = 1;
  for (char c : line) {
    bool separator = inQuote ? c == '"' : (c == '"' || c == ' ');
    if (separator) {
      ++k;
      if (c == '"') {
        --k;
        inQuote = !inQuote;
      }
      continue;
    }
    // Tokens beyond the twentieth are dropped.
    if (k >= 1 && k <= kTokenCount && Tokens[static_cast<std::size_t>(k)].size() < kTokenMax)
      Tokens[static_cast<std::size_t>(k)] += c;
  }
}

}  // namespace run
