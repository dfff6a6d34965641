// Moving text between the INI file and other files: sections out to a target
// file (AX), and block files into a section (AB) or into the file (BA).
#pragma once

#include <string>

namespace engine {

// Writes the lines of the block file to the open output file, each with the
// INI file's line end. Lines end at CR LF, LF or a lone CR; a Ctrl-Z ends the
// file. A line with two "%" has its environment references replaced first.
// With duplicates, a line already in the body of section s is left out.
void CopyBlockFile(const std::string& name, int s, bool duplicates);

// Writes the line unless a body line of section s, as loaded, equals it
// exactly. The text base must be open.
void WriteIfAbsent(const std::string& line, int s);

}  // namespace engine
