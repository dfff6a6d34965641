// The command table and the lookups that read it.
#include "engine/commandtable.h"

#include <array>

#include "engine/handlers.h"
#include "run/runstate.h"

namespace engine {

namespace {

using run::Token;

// The letters of the case commands' names: G capitals, K small letters, I unchanged.
constexpr LetterCase kCaps = LetterCase::kCapitals;
constexpr LetterCase kSmall = LetterCase::kSmall;
constexpr LetterCase kSame = LetterCase::kUnchanged;

ViewerEntries Viewer;

const std::array<CommandEntry, 39> kCommands = {{
    {"AA", 4, 4, true, true, [] { AddSection(); }},
    {"AU", 5, 5, true, true, [] { RenameSection(); }},
    {"AK", 6, 5, true, true, [] { CopySection(); }},
    {"AL", 7, 4, true, true, [] { DeleteSections(); }},
    {"AB", 8, 5, true, true, [] { AppendBlockToSection(); }, Place::kCommand, false, 4},
    {"AX", 15, 5, true, false, [] { SectionToFile(); }, Place::kCommand, false, 4},
    {"AGR", 16, 4, true, true, [] { SectionToUpper(); }},
    {"AKL", 17, 4, true, true, [] { SectionToLower(); }},
    {"ZA", 9, 4, true, true, [] { AppendLine(); }},
    {"ZL", 10, 4, true, true, [] { DeleteLines(); }},
    {"ZSL", 34, 5, true, true, [] { ReplaceInLines(""); }},
    {"ZSE", 35, 5, true, true, [] { ReplaceInLines(Token(6)); }},
    {"ZE", 11, 5, true, true, [] { ChangeLines(); }},
    {"ZW", 12, 5, true, true, [] { ExtendLines(); }},
    {"ZWN", 36, 6, false, true, [] { ExtendLinesIf(ExtendWhen::kLacksSearch); }},
    {"ZWX", 37, 6, false, true, [] { ExtendLinesIf(ExtendWhen::kHoldsSearch); }},
    {"ZGR", 18, 4, false, true, [] { ConvertLineCase({kCaps, kCaps}); }},
    {"ZGG", 18, 4, false, true, [] { ConvertLineCase({kCaps, kCaps}); }},
    {"ZKL", 19, 4, false, true, [] { ConvertLineCase({kSmall, kSmall}); }},
    {"ZKK", 19, 4, false, true, [] { ConvertLineCase({kSmall, kSmall}); }},
    {"ZX", 21, 4, false, false, [] { ExportLinesToFile(); }, Place::kCommand, false, 5},
    {"ZXE", 33, 4, false, false, [] { ExportLinesToEnvironment(); }},
    {"BA", 3, 4, true, true, [] { AppendBlock(); }, Place::kCommand, false, 3},
    {"SE", 20, 6, false, true, [] { SearchReplace(false); }},
    {"SX", 23, 6, false, true, [] { SearchReplace(true); }},
    {"ZKI", 27, 4, false, true, [] { ConvertLineCase({kSmall, kSame}); }},
    {"ZGI", 28, 4, false, true, [] { ConvertLineCase({kCaps, kSame}); }},
    {"ZIG", 29, 4, false, true, [] { ConvertLineCase({kSame, kCaps}); }},
    {"ZIK", 30, 4, false, true, [] { ConvertLineCase({kSame, kSmall}); }},
    {"ZKG", 31, 4, false, true, [] { ConvertLineCase({kSmall, kCaps}); }},
    {"ZGK", 32, 4, false, true, [] { ConvertLineCase({kCaps, kSmall}); }},
    {"XX", 22, 3, false, true, [] { RemoveBlankLines(); }},
    {"VI", 13, 3, false, false, [] { if (Viewer.wholeFile) Viewer.wholeFile(); }},
    {"V1", 13, 3, false, false, [] { if (Viewer.wholeFile) Viewer.wholeFile(); }},
    {"V2", 14, 3, false, false, [] { if (Viewer.bySections) Viewer.bySections(); }},
    {"/DELAY=", 24, 1, false, false, [] { DelaySeconds(); }, Place::kPseudo, true},
    {"/ECHO=", 25, 1, false, false, [] { EchoText(); }, Place::kPseudo, true},
    {"/BEEP", 26, 1, false, false, [] { BeepCommand(); }, Place::kPseudo},
    // "/SHELL=", recognised on its first six characters; it gets no code.
    {"/SHELL", 0, 1, false, false, [] { RunShellCommand(); }, Place::kControlFileOnly},
}};

}  // namespace

std::span<const CommandEntry> CommandTable() { return kCommands; }

const CommandEntry* FindCommand(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.place == Place::kCommand && name == c.name) return &c;
  return nullptr;
}

const CommandEntry* FindPseudoCommand(std::string_view token, Place place) {
  for (const auto& c : kCommands)
    if (c.place == place && token.starts_with(c.name)) return &c;
  return nullptr;
}

const CommandEntry* FindCommandByCode(int code) {
  if (code == 0) return nullptr;
  for (const auto& c : kCommands)
    if (c.code == code) return &c;
  return nullptr;
}

void SetViewer(const ViewerEntries& entries) { Viewer = entries; }

}  // namespace engine
