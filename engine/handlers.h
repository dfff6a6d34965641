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
void ConvertLineCase(const std::string& mode);   // ZGG ... ZKG
void ExportLinesToFile();      // ZX
void ExportLinesToEnvironment();   // ZXE
void RemoveBlankLines();       // XX
void ExtendLines();            // ZW
void ExtendLinesIf(char mode); // ZWX 'X', ZWN 'N'
void ReplaceInLines(const std::string& replacement);  // ZSL (empty), ZSE
void SearchReplace(bool exact);    // SE, SX
// Pseudo-commands.
void DelaySeconds();
void EchoText();
void BeepCommand();
void RunShellCommand();

}  // namespace engine
