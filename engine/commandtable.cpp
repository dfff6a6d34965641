// The command table and the lookups that read it.
#include "engine/commandtable.h"

#include <array>

#include "engine/handlers.h"
#include "run/runstate.h"

namespace engine {

namespace {

using driver::Token;

ViewerEntries Viewer;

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
    {"VI", 13, 3, false, [] { if (Viewer.wholeFile) Viewer.wholeFile(); }},
    {"V1", 13, 3, false, [] { if (Viewer.wholeFile) Viewer.wholeFile(); }},
    {"V2", 14, 3, false, [] { if (Viewer.bySections) Viewer.bySections(); }},
}};

}  // namespace

std::span<const CommandEntry> CommandTable() { return kCommands; }

const CommandEntry* FindCommand(std::string_view name) {
  for (const auto& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

const CommandEntry* FindCommandByCode(int code) {
  for (const auto& c : kCommands)
    if (c.code == code) return &c;
  return nullptr;
}

void SetViewer(const ViewerEntries& entries) { Viewer = entries; }

}  // namespace engine
