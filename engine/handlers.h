// The command handlers that the command table dispatches to. A handler takes
// no arguments: it reads the call tokens and run options and reports through
// the message routes.
#pragma once

#include <string>

namespace engine {

// Sections.
void AddSection();             // AA
void RenameSection();          // AU
void CopySection();            // AK
void DeleteSections();         // AL
void SectionToUpper();         // AGR
void SectionToLower();         // AKL
void AppendBlockToSection();   // AB
void SectionToFile();          // AX
void AppendBlock();            // BA
// Lines.
void AppendLine();             // ZA
void DeleteLines();            // ZL
void ChangeLines();            // ZE
// How ZGG ... ZGK change a fitting line: the part in front of the separator
// and the part behind it, each in capitals, in small letters or left as it
// is; the letters of the command's name stand for them. When both parts
// change alike the whole line changes, separator or not.
enum class LetterCase : char { kCapitals = 'G', kSmall = 'K', kUnchanged = 'I' };
struct CaseMode {
  LetterCase key;
  LetterCase value;
};
void ConvertLineCase(CaseMode mode);   // ZGG ... ZGK
void ExportLinesToFile();      // ZX
void ExportLinesToEnvironment();   // ZXE
void RemoveBlankLines();       // XX
void ExtendLines();            // ZW
// Which fitting lines ZWX and ZWN extend: those that hold the search text, or those that do not.
enum class ExtendWhen { kHoldsSearch, kLacksSearch };
void ExtendLinesIf(ExtendWhen when);   // ZWX, ZWN
void ReplaceInLines(const std::string& replacement);  // ZSL (empty), ZSE
void SearchReplace(bool exact);    // SE, SX
// Pseudo-commands.
void DelaySeconds();
void EchoText();
void BeepCommand();
void RunShellCommand();

}  // namespace engine
