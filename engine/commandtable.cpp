// The command table and the lookups that read it.
#include "engine/commandtable.h"

#include <array>

#include "engine/envblock.h"
#include "engine/handlers.h"
#include "run/runstate.h"

namespace engine {

namespace {

using run::Token;

// The letters of the case commands' names: G capitals, K small letters, I unchanged.
constexpr LetterCase kCaps = LetterCase::kCapitals;
constexpr LetterCase kSmall = LetterCase::kSmall;
// A mode pairs the part before the separator with the part behind it, so {kCaps, kSame} turns
// "key=Value" into "KEY=Value" when the separator is "=". Two equal halves convert the whole line,
// separator or not.
constexpr LetterCase kSame = LetterCase::kUnchanged;

// Both pointers stay null until SetViewer runs. The VI, V1 and V2 rows test them at call time and
// do nothing while they are null.
ViewerEntries Viewer;

const std::array kCommands = {
    CommandEntry{.name = "AA", .code = 4, .firstOptionToken = 4, .backup = true, .changesFile = true,
                 .handler = [] { AddSection(); }},
    CommandEntry{.name = "AU", .code = 5, .firstOptionToken = 5, .backup = true, .changesFile = true,
                 .handler = [] { RenameSection(); }},
    CommandEntry{.name = "AK", .code = 6, .firstOptionToken = 5, .backup = true, .changesFile = true,
                 .handler = [] { CopySection(); }},
    CommandEntry{.name = "AL", .code = 7, .firstOptionToken = 4, .backup = true, .changesFile = true,
                 .handler = [] { DeleteSections(); }},
    CommandEntry{.name = "AB", .code = 8, .firstOptionToken = 5, .backup = true, .changesFile = true,
                 .fileToken = 4, .handler = [] { AppendBlockToSection(); }},
    CommandEntry{.name = "AX", .code = 15, .firstOptionToken = 5, .backup = true, .fileToken = 4,
                 .handler = [] { SectionToFile(); }},
    CommandEntry{.name = "AGR", .code = 16, .firstOptionToken = 4, .backup = true, .changesFile = true,
                 .handler = [] { SectionToUpper(); }},
    CommandEntry{.name = "AKL", .code = 17, .firstOptionToken = 4, .backup = true, .changesFile = true,
                 .handler = [] { SectionToLower(); }},
    CommandEntry{.name = "ZA", .code = 9, .firstOptionToken = 4, .backup = true, .changesFile = true,
                 .handler = [] { AppendLine(); }},
    CommandEntry{.name = "ZL", .code = 10, .firstOptionToken = 4, .backup = true, .changesFile = true,
                 .handler = [] { DeleteLines(); }},
    CommandEntry{.name = "ZSL", .code = 34, .firstOptionToken = 5, .backup = true, .changesFile = true,
                 .handler = [] { ReplaceInLines(""); }},
    CommandEntry{.name = "ZSE", .code = 35, .firstOptionToken = 5, .backup = true, .changesFile = true,
                 .handler = [] { ReplaceInLines(Token(6)); }},
    CommandEntry{.name = "ZE", .code = 11, .firstOptionToken = 5, .backup = true, .changesFile = true,
                 .handler = [] { ChangeLines(); }},
    CommandEntry{.name = "ZW", .code = 12, .firstOptionToken = 5, .backup = true, .changesFile = true,
                 .handler = [] { ExtendLines(); }},
    CommandEntry{.name = "ZWN", .code = 36, .firstOptionToken = 6, .changesFile = true,
                 .handler = [] { ExtendLinesIf(ExtendWhen::kLacksSearch); }},
    CommandEntry{.name = "ZWX", .code = 37, .firstOptionToken = 6, .changesFile = true,
                 .handler = [] { ExtendLinesIf(ExtendWhen::kHoldsSearch); }},
    CommandEntry{.name = "ZGR", .alias = "ZGG", .code = 18, .firstOptionToken = 4, .changesFile = true,
                 .handler = [] { ConvertLineCase({kCaps, kCaps}); }},
    CommandEntry{.name = "ZKL", .alias = "ZKK", .code = 19, .firstOptionToken = 4, .changesFile = true,
                 .handler = [] { ConvertLineCase({kSmall, kSmall}); }},
    CommandEntry{.name = "ZX", .code = 21, .firstOptionToken = 4, .fileToken = 5,
                 .handler = [] { ExportLinesToFile(); }},
    CommandEntry{.name = "ZXE", .code = 33, .firstOptionToken = 4, .fileOutsideTokens = &MasterEnvironmentFile,
                 .handler = [] { ExportLinesToEnvironment(); }},
    CommandEntry{.name = "BA", .code = 3, .firstOptionToken = 4, .backup = true, .changesFile = true,
                 .fileToken = 3, .handler = [] { AppendBlock(); }},
    CommandEntry{.name = "SE", .code = 20, .firstOptionToken = 6, .changesFile = true,
                 .handler = [] { SearchReplace(false); }},
    CommandEntry{.name = "SX", .code = 23, .firstOptionToken = 6, .changesFile = true,
                 .handler = [] { SearchReplace(true); }},
    CommandEntry{.name = "ZKI", .code = 27, .firstOptionToken = 4, .changesFile = true,
                 .handler = [] { ConvertLineCase({kSmall, kSame}); }},
    CommandEntry{.name = "ZGI", .code = 28, .firstOptionToken = 4, .changesFile = true,
                 .handler = [] { ConvertLineCase({kCaps, kSame}); }},
    CommandEntry{.name = "ZIG", .code = 29, .firstOptionToken = 4, .changesFile = true,
                 .handler = [] { ConvertLineCase({kSame, kCaps}); }},
    CommandEntry{.name = "ZIK", .code = 30, .firstOptionToken = 4, .changesFile = true,
                 .handler = [] { ConvertLineCase({kSame, kSmall}); }},
    CommandEntry{.name = "ZKG", .code = 31, .firstOptionToken = 4, .changesFile = true,
                 .handler = [] { ConvertLineCase({kSmall, kCaps}); }},
    CommandEntry{.name = "ZGK", .code = 32, .firstOptionToken = 4, .changesFile = true,
                 .handler = [] { ConvertLineCase({kCaps, kSmall}); }},
    CommandEntry{.name = "XX", .code = 22, .firstOptionToken = 3, .changesFile = true,
                 .handler = [] { RemoveBlankLines(); }},
    CommandEntry{.name = "VI", .alias = "V1", .code = 13, .firstOptionToken = 3,
                 .handler = [] { if (Viewer.wholeFile) Viewer.wholeFile(); }},
    CommandEntry{.name = "V2", .code = 14, .firstOptionToken = 3,
                 .handler = [] { if (Viewer.bySections) Viewer.bySections(); }},
    CommandEntry{.name = "/DELAY=", .code = 24, .place = Place::kPseudo, .movesStatusBar = true,
                 .handler = [] { DelaySeconds(); }},
    CommandEntry{.name = "/ECHO=", .code = 25, .place = Place::kPseudo, .movesStatusBar = true,
                 .handler = [] { EchoText(); }},
    CommandEntry{.name = "/BEEP", .code = 26, .place = Place::kPseudo, .handler = [] { BeepCommand(); }},
    // "/SHELL=", recognised on its first six characters; it gets no code.
    CommandEntry{.name = "/SHELL", .place = Place::kControlFileOnly, .handler = [] { RunShellCommand(); }},
};

}  // namespace

std::span<const CommandEntry> CommandTable() { return kCommands; }

const CommandEntry* FindCommand(std::string_view name) {
  for (const auto& c : kCommands)
    if (c.place == Place::kCommand && (name == c.name || (c.alias != nullptr && name == c.alias))) return &c;
  return nullptr;
}

// The token may go on behind the name: "/DELAY=5" finds "/DELAY=", while "/DELAY" alone does not.
// "/SHELL" is found only when asked for with kControlFileOnly.
const CommandEntry* FindPseudoCommand(std::string_view token, Place place) {
  for (const auto& c : kCommands)
    if (c.place == place && token.starts_with(c.name)) return &c;
  return nullptr;
}

// Replaces both pointers together; one left out of the argument becomes null.
void SetViewer(const ViewerEntries& entries) { Viewer = entries; }

}  // namespace engine
