// The section commands AA, AL, AU, AK, AGR and AKL on files with LF and with
// CR LF line ends: the resulting bytes, the messages and the error numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/inidoc.h"
#include "engine/run_command.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"

namespace {

using testfix::CommandCase;
using testfix::Switches;

class SectionCommandTest : public testfix::CommandTest {};

// The members not named keep their defaults, so this is /F alone, without /O and without a limit.
const Switches kForce{.force = true};
const Switches kTop{.top = true};
const std::string kBom = "\xEF\xBB\xBF";

TEST_F(SectionCommandTest, AddSection) {
  const CommandCase cases[] = {
      {"appended at the end", "AA", {"[New]"}, {},
       "[A]\nx=1\n", "[A]\nx=1\n[New]\n", {"Abschnitt: [New] eingetragen."}},
      {"after comment lines before the first header", "AA", {"[N]"}, {},
       ";one\n;two\n[A]\nx\n", ";one\n;two\n[A]\nx\n[N]\n", {"Abschnitt: [N] eingetragen."}},
      {"a last line without line end is not joined", "AA", {"[N]"}, {},
       "[A]\nx=1", "[A]\nx=1\n[N]\n", {"Abschnitt: [N] eingetragen."}},
      {"an empty file gets LF", "AA", {"[N]"}, {}, "", "[N]\n", {"Abschnitt: [N] eingetragen."}, 0, false},
      {"/O: header, empty line, old first line", "AA", {"[N]"}, kTop,
       ";top\n[A]\nx\n", "[N]\n\n;top\n[A]\nx\n", {"Abschnitt: [N] eingetragen."}},
      {"/O behind the byte-order mark", "AA", {"[N]"}, kTop,
       kBom + "[A]\nx\n", kBom + "[N]\n\n[A]\nx\n", {"Abschnitt: [N] eingetragen."}},
      {"present in other case", "AA", {"[a]"}, {},
       "[A]\nx\n", "[A]\nx\n", {"Fehler: Abschnitt: [a] ist bereits vorhanden."}, 40},
      {"present, with /F", "AA", {"[a]"}, kForce,
       "[A]\nx\n", "[A]\nx\n", {"Abschnitt [a] ist bereits vorhanden"}},
      // On the screen "#" highlights the next character and is not shown.
      {"a wildcard in the header", "AA", {"[N#]"}, kForce,
       "[A]\n", "[A]\n", {"Fehler: Abschnittsname mu\xE1 eindeutig sein. ([N])"}, 43},
      {"a pattern that fits two sections", "AA", {"[a?]"}, {},
       "[A1]\n[A2]\n", "[A1]\n[A2]\n", {"Fehler: Abschnittsname mu\xE1 eindeutig sein. ([A?])"}, 43},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(SectionCommandTest, DeleteSections) {
  const CommandCase cases[] = {
      {"three matches and /M2: the first two go", "AL", {"[S?]"}, {.max = 2},
       "[S1]\na\n[S2]\nb\n[S3]\nc\n", "[S3]\nc\n",
       {"Abschnitt: [S1] gel\x94scht.", "Abschnitt: [S2] gel\x94scht."}},
      {"comments above the first header stay, the section's tail goes", "AL", {"[a]"}, {},
       ";top\n\n[A]\nx\n\n;end of A\n[B]\ny\n", ";top\n\n[B]\ny\n", {"Abschnitt: [A] gel\x94scht."}},
      {"the last section of the file", "AL", {"[B]"}, {},
       "[A]\nx\n\n[B]\ny\n", "[A]\nx\n\n", {"Abschnitt: [B] gel\x94scht."}},
      {"whole-file mode empties the file", "AL", {"????"}, {},
       "x\n[A]\ny\n", "", {"Abschnitt: INI ohne Abschnitte gel\x94scht."}},
      {"the byte-order mark stays", "AL", {"[A]"}, {},
       kBom + "[A]\nx\n[B]\n", kBom + "[B]\n", {"Abschnitt: [A] gel\x94scht."}},
      {"missing", "AL", {"[Z]"}, {},
       "[A]\n", "[A]\n", {"Fehler: Abschnitt: [Z] ist nicht vorhanden."}, 41},
      {"missing, with /F", "AL", {"[Z]"}, kForce,
       "[A]\n", "[A]\n", {"Abschnitt: [Z] nicht gel\x94scht, da nicht vorhanden."}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(SectionCommandTest, RenameSection) {
  const CommandCase cases[] = {
      {"only the header changes, as typed", "AU", {"[old] ;c", "[New Name]"}, {},
       "[A]\nx=1\n[Old] ;c\ny=2\n\n[C]\n", "[A]\nx=1\n[New Name]\ny=2\n\n[C]\n",
       {"Abschnitt: [old] ;c umbenannt in [New Name]."}},
      {"a pattern that fits one section", "AU", {"[O?]", "[N]"}, {},
       "[A]\n[Old]\ny\n", "[A]\n[N]\ny\n", {"Abschnitt: [O?] umbenannt in [N]."}},
      {"the header behind the byte-order mark", "AU", {"[A]", "[B]"}, {},
       kBom + "[A]\nx\n", kBom + "[B]\nx\n", {"Abschnitt: [A] umbenannt in [B]."}},
      {"a header without line end", "AU", {"[B]", "[C]"}, {},
       "[A]\n[B]", "[A]\n[C]\n", {"Abschnitt: [B] umbenannt in [C]."}},
      {"the new name present in other case", "AU", {"[A]", "[b]"}, {},
       "[A]\n[B]\n", "[A]\n[B]\n", {"Fehler: Abschnitt: [b] ist bereits vorhanden."}, 40},
      {"the new name present, with /F", "AU", {"[A]", "[b]"}, kForce,
       "[A]\n[B]\n", "[A]\n[B]\n", {"Abschnitt [A] nicht umbenannt, da [b] bereits vorhanden."}},
      {"missing", "AU", {"[Z]", "[N]"}, {},
       "[A]\n", "[A]\n", {"Fehler: Abschnitt: [Z] ist nicht vorhanden."}, 41},
      {"missing, with /F", "AU", {"[Z]", "[N]"}, kForce,
       "[A]\n", "[A]\n", {"Abschnitt [Z] nicht umbenannt, da nicht gefunden."}},
      {"a pattern that fits two sections", "AU", {"[?]", "[N]"}, kForce,
       "[A]\n[B]\n", "[A]\n[B]\n", {"Fehler: Abschnittsname mu\xE1 eindeutig sein. ([?])"}, 43},
      {"a wildcard in the new name", "AU", {"[A]", "[n?]"}, {},
       "[A]\n", "[A]\n", {"Fehler: Abschnittsname mu\xE1 eindeutig sein. ([N?])"}, 43},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(SectionCommandTest, CopySection) {
  const CommandCase cases[] = {
      {"appended after the file's last line", "AK", {"[a]", "[Copy]"}, {},
       "[A]\nx=1\n\n[B]\ny=2\n", "[A]\nx=1\n\n[B]\ny=2\n[Copy]\nx=1\n\n",
       {"Abschnitt: [A] nach [Copy] kopiert."}},
      {"the copy of an open last line is not joined", "AK", {"[A]", "[C]"}, {},
       "[A]\nx=1", "[A]\nx=1\n[C]\nx=1", {"Abschnitt: [A] nach [C] kopiert."}},
      {"/O puts the copy on top, the file follows unchanged", "AK", {"[A]", "[C]"}, kTop,
       ";top\n[A]\nx=1\n", "[C]\nx=1\n;top\n[A]\nx=1\n", {"Abschnitt: [A] nach [C] kopiert."}},
      {"/O with an open last line in the copy", "AK", {"[A]", "[C]"}, kTop,
       "[A]\nx=1", "[C]\nx=1\n[A]\nx=1", {"Abschnitt: [A] nach [C] kopiert."}},
      {"/O behind the byte-order mark", "AK", {"[A]", "[C]"}, kTop,
       kBom + "[A]\nx\n", kBom + "[C]\nx\n[A]\nx\n", {"Abschnitt: [A] nach [C] kopiert."}},
      {"the new name present in other case", "AK", {"[A]", "[b]"}, {},
       "[A]\n[B]\n", "[A]\n[B]\n", {"Fehler: Abschnitt: [b] ist bereits vorhanden."}, 40},
      {"the new name present, with /F", "AK", {"[A]", "[b]"}, kForce,
       "[A]\n[B]\n", "[A]\n[B]\n", {"Abschnitt [A] nicht kopiert, da [b] bereits vorhanden."}},
      {"missing", "AK", {"[Z]", "[N]"}, {},
       "[A]\n", "[A]\n", {"Fehler: Abschnitt: [Z] ist nicht vorhanden."}, 41},
      {"missing, with /F", "AK", {"[Z]", "[N]"}, kForce,
       "[A]\n", "[A]\n", {"Abschnitt [Z] nicht kopiert, da nicht gefunden."}},
      {"a pattern that fits two sections", "AK", {"[?]", "[N]"}, {},
       "[A]\n[B]\n", "[A]\n[B]\n", {"Fehler: Abschnittsname mu\xE1 eindeutig sein. ([?])"}, 43},
      {"a wildcard in the new name", "AK", {"[A]", "[N#]"}, kForce,
       "[A]\n", "[A]\n", {"Fehler: Abschnittsname mu\xE1 eindeutig sein. ([N])"}, 43},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(SectionCommandTest, ConvertSectionCase) {
  const CommandCase cases[] = {
      {"AGR in code page 437: umlauts and header, \xE1 stays", "AGR", {"[b] k\x84se"}, {},
       "[A]\nx=1\n[b] k\x84se\nstra\xE1" "e=gr\x81n \x94l\n\n[C]\nq\n",
       "[A]\nx=1\n[B] K\x8ESE\nSTRA\xE1" "E=GR\x9AN \x99L\n\n[C]\nq\n",
       {"Abschnitt: [B] K\x8ESE in Gro\xE1schrift umgewandelt."}},
      {"AKL in code page 437 turns the header too, the name shown in capitals", "AKL", {"[b] k\x84se"}, {},
       "[A]\n[B] K\x8ESE\nSTRA\xE1" "E=GR\x9AN \x99L\n", "[A]\n[b] k\x84se\nstra\xE1" "e=gr\x81n \x94l\n",
       {"Abschnitt: [B] K\x8ESE in Kleinschrift umgewandelt."}},
      {"AGR in UTF-8", "AGR", {"[\xC3\xA4]"}, {},
       "[\xC3\xA4]\nk\xC3\xA4se=gr\xC3\xBCn \xC3\xB6l \xC3\x9F\n",
       "[\xC3\x84]\nK\xC3\x84SE=GR\xC3\x9CN \xC3\x96L \xC3\x9F\n",
       {"Abschnitt: [\xC3\x84] in Gro\xE1schrift umgewandelt."}},
      {"AKL in UTF-8", "AKL", {"[\xC3\x84]"}, {},
       "[\xC3\x84]\nK\xC3\x84SE=GR\xC3\x9CN \xC3\x96L \xC3\x9F\n",
       "[\xC3\xA4]\nk\xC3\xA4se=gr\xC3\xBCn \xC3\xB6l \xC3\x9F\n",
       {"Abschnitt: [\xC3\x84] in Kleinschrift umgewandelt."}},
      {"whole-file mode converts every line", "AGR", {"????"}, {},
       "a=1\n[x]\nb\n", "A=1\n[X]\nB\n", {"Abschnitt: INI ohne Abschnitte in Gro\xE1schrift umgewandelt."}},
      {"/M1 stops after the first section", "AKL", {"[S?]"}, {.max = 1},
       "[S1]\nA\n[S2]\nB\n", "[s1]\na\n[S2]\nB\n", {"Abschnitt: [S1] in Kleinschrift umgewandelt."}},
      {"an open last line stays open", "AGR", {"[a]"}, {},
       "[a]\nx", "[A]\nX", {"Abschnitt: [A] in Gro\xE1schrift umgewandelt."}},
      {"AGR missing", "AGR", {"[Z]"}, {},
       "[A]\n", "[A]\n", {"Fehler: Abschnitt: [Z] ist nicht vorhanden."}, 41},
      {"AGR missing, with /F", "AGR", {"[Z]"}, kForce,
       "[A]\n", "[A]\n", {"Abschnitt: [Z] NICHT Gro\xE1schrift umgewandelt."}},
      {"AKL missing", "AKL", {"[Z]"}, {},
       "[A]\n", "[A]\n", {"Fehler: Abschnitt: [Z] ist nicht vorhanden."}, 41},
      {"AKL missing, with /F", "AKL", {"[Z]"}, kForce,
       "[A]\n", "[A]\n", {"Abschnitt: [Z] NICHT Kleinschrift umgewandelt."}},
  };
  for (const auto& c : cases) Run(c);
}

}  // namespace
