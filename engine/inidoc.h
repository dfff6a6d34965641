// The INI document of the current command: the line index of the text base
// plus the table of its sections, and the section lookup by name or pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

constexpr std::size_t kSectionNameMax = 60;
// The name of the one section that whole-file mode ("????") makes.
inline constexpr const char* kWholeFileName = "INI ohne Abschnitte";

struct SectionEntry {
  std::string Name;            // header text, blanks trimmed, upper-cased, cut to 60
  std::int32_t FirstLine = 0;  // the header line
  std::int32_t LastLine = 0;   // the line before the next header, or the file's last line
};

// Entries[1..Count] are valid, in file order; Entries[0] is unused. The table
// grows with the file: every header is a section.
struct SectionTable {
  int Count = 0;
  std::vector<SectionEntry> Entries = std::vector<SectionEntry>(1);
};

// The sections the last FindSection selected: Entries[1..MatchCount], ascending.
struct MatchTable {
  int MatchCount = 0;
  std::vector<int> Entries = std::vector<int>(1);
};

extern SectionTable SectionIndex;
extern MatchTable MatchList;

// Builds the text index over the INI file `ini` of the present command and
// scans it into the SectionIndex; continues the "Bearbeite Datei" screen line
// with the counts. Leaves the text base built and closed and MatchCount at 0.
// Without a name: the INI file of token 1.
void LoadIniDocument(const std::string& ini);
void LoadIniDocument();

struct SectionFound {
  bool found = false;
  int first = 0;   // lowest matching section number, 0 when none
};

// Looks a section name or pattern up in the table (never reads the file) and
// fills MatchList. "????" selects section 1 without comparing.
SectionFound FindSection(std::string_view name);

// True when `name`, written as a header line, reads back on loading as a
// header that FindSection(name) finds: no wildcard character, nothing that
// splits the line, and the form of a header (standard form: "[" first).
bool IsRealHeader(std::string_view name);

// Reports a name that IsRealHeader refuses (error 44) and returns true.
bool RefuseHeader(const std::string& name);

// True when MatchList holds section s.
bool IsMatched(int s);

// Whole-file mode: the first command parameter is exactly "????".
bool WholeFileMode();

}  // namespace engine
