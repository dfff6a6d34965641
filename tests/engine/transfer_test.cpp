// The transfer commands AX, AB and BA: target files, block files with every
// kind of line end, environment references, the duplicate check and the
// failure cases, on INI files with LF and with CR LF line ends.
#include "engine/transfer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "engine/run_command.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"

namespace {

using testfix::CommandCase;
using testfix::Switches;
using testfix::WithLineEnd;

class TransferTest : public testfix::CommandTest {};

const Switches kForce{.force = true};
const std::string kBom = "\xEF\xBB\xBF";
// Has a comment above the first header, three sections that fit [B?] with an empty line after the
// second, and an open last line. Rows can thus check where a section ends and whether b=3 gains a
// line end.
const char* const kIni = ";top\n[A]\na=1\n\n[B1]\nb=1\n[B2]\nb=2\n\n[B3]\nb=3";

TEST_F(TransferTest, SectionToFile) {
  const std::string threeSections = "[B1]\nb=1\n[B2]\nb=2\n\n[B3]\nb=3";
  const CommandCase cases[] = {
      {"three sections in file order, lines as they stand", "AX", {"[b?]", "@out.txt"}, {},
       kIni, kIni,
       {"Abschnitt: [B1] in Datei: out.txt geschrieben.", "Abschnitt: [B2] in Datei: out.txt geschrieben.",
        "Abschnitt: [B3] in Datei: out.txt geschrieben."}, 0, true, false,
       {}, {{"out.txt", threeSections, true}}},
      {"/M2 writes the first two", "AX", {"[B?]", "@out.txt"}, {.max = 2},
       kIni, kIni,
       {"Abschnitt: [B1] in Datei: out.txt geschrieben.", "Abschnitt: [B2] in Datei: out.txt geschrieben."},
       0, true, false,
       {}, {{"out.txt", "[B1]\nb=1\n[B2]\nb=2\n\n", true}}},
      {"an existing target is refused", "AX", {"[A]", "@out.txt"}, {},
       kIni, kIni,
       {"Fehler: Datei: out.txt existiert bereits."}, 22, true, false,
       {{"out.txt", "old\n"}}, {{"out.txt", "old\n"}}},
      {"/\x9A replaces the target", "AX", {"[A]", "@out.txt"}, {.overwrite = true},
       kIni, kIni,
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}, 0, true, false,
       {{"out.txt", "old\n"}}, {{"out.txt", "[A]\na=1\n\n", true}}},
      {"/F replaces the target", "AX", {"[A]", "@out.txt"}, kForce,
       kIni, kIni,
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}, 0, true, false,
       {{"out.txt", "old\n"}}, {{"out.txt", "[A]\na=1\n\n", true}}},
      {"/A adds at the end of the target", "AX", {"[A]", "@out.txt"}, {.append = true},
       kIni, kIni,
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}, 0, false, false,
       {{"out.txt", "old\r\n"}}, {{"out.txt", "old\r\n" + WithLineEnd("[A]\na=1\n\n", "\n")}}},
      {"/A closes an open last line with the target's line end", "AX", {"[A]", "@out.txt"}, {.append = true},
       kIni, kIni,
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}, 0, false, false,
       {{"out.txt", "old\r\nend"}}, {{"out.txt", "old\r\nend\r\n[A]\na=1\n\n"}}},
      {"/A to a target holding only a byte-order mark adds no empty line", "AX", {"[A]", "@out.txt"}, {.append = true},
       kIni, kIni,
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}, 0, true, false,
       {{"out.txt", kBom}}, {{"out.txt", kBom + "[A]\na=1\n\n", true}}},
      {"/A to a missing target creates it", "AX", {"[A]", "@out.txt"}, {.append = true},
       kIni, kIni,
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}, 0, true, false,
       {}, {{"out.txt", "[A]\na=1\n\n", true}}},
      {"no byte-order mark goes to the target", "AX", {"[A]", "@out.txt"}, {},
       kBom + "[A]\nx\n", kBom + "[A]\nx\n",
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}, 0, true, false,
       {}, {{"out.txt", "[A]\nx\n", true}}},
      {"the INI file as target is read before it is replaced", "AX", {"[A]", "@TEST.INI"}, kForce,
       kIni, "[A]\na=1\n\n",
       {"Abschnitt: [A] in Datei: TEST.INI geschrieben."}},
      {"the INI file as target with /A", "AX", {"[A]", "@TEST.INI"}, {.append = true},
       kIni, std::string(kIni) + "\n[A]\na=1\n\n",
       {"Abschnitt: [A] in Datei: TEST.INI geschrieben."}},
      {"missing section", "AX", {"[Z]", "@out.txt"}, {},
       kIni, kIni,
       {"Fehler: Abschnitt: [Z] ist nicht vorhanden."}, 41, true, false,
       {}, {{"out.txt", "<missing>"}}},
      {"missing section, with /F", "AX", {"[Z]", "@out.txt"}, kForce,
       kIni, kIni,
       {"Abschnitt: [Z] fehlt, Datei: out.txt nicht erstellt."}, 0, true, false,
       {}, {{"out.txt", "<missing>"}}},
      {"target without @, with /F", "AX", {"[A]", "out.txt"}, kForce,
       kIni, kIni,
       {"Fehler: Keine Dateizuweisung mit @DATEINAME erfolgt. (OUT.TXT)"}, 20, true, false,
       {}, {{"out.txt", "<missing>"}}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(TransferTest, AppendBlockToSection) {
  const CommandCase cases[] = {
      {"the last section of a file with a final line end", "AB", {"[B]", "@blk.txt"}, {},
       "[A]\na=1\n[B]\nb=1\n", "[A]\na=1\n[B]\nb=1\nn=1\nn=2\n",
       {"Abschnitt: [B] um Datei: blk.txt erweitert."}, 0, true, false,
       {{"blk.txt", "n=1\r\nn=2\r\n"}}},
      {"behind the section's tail, before the next header", "AB", {"[a]", "@blk.txt"}, {},
       "[A]\na=1\n\n;end\n[B]\n", "[A]\na=1\n\n;end\nn\n[B]\n",
       {"Abschnitt: [A] um Datei: blk.txt erweitert."}, 0, true, false,
       {{"blk.txt", "n\n"}}},
      {"an open last line is closed first", "AB", {"[A]", "@blk.txt"}, {},
       "[A]\na=1", "[A]\na=1\nn\n",
       {"Abschnitt: [A] um Datei: blk.txt erweitert."}, 0, true, false,
       {{"blk.txt", "n"}}},
      {"trailing blanks of the file name are dropped", "AB", {"[A]", "@blk.txt  "}, {},
       "[A]\n", "[A]\nn\n",
       {"Abschnitt: [A] um Datei: blk.txt erweitert."}, 0, true, false,
       {{"blk.txt", "n\n"}}},
      {"/D is exact and case-sensitive; a doubled block line is written twice", "AB", {"[A]", "@blk.txt"},
       {.dup = true},
       "[A]\nx=1\nX=2\n[B]\ny\n", "[A]\nx=1\nX=2\nx=2\ny\ny\n[B]\ny\n",
       {"Abschnitt: [A] um Datei: blk.txt erweitert."}, 0, true, false,
       {{"blk.txt", "x=1\nx=2\ny\ny\n"}}},
      {"/F creates the missing section: empty line, header, block", "AB", {"[N]", "@blk.txt"},
       {.force = true, .dup = true},
       "[A]\na=1\n", "[A]\na=1\n\n[N]\na=1\na=1\n",
       {"Abschnitt: [N] angehangen.", "Abschnitt: [N] an Datei: blk.txt angehangen.",
        "Abschnitt: [N] um Datei: blk.txt erweitert."}, 0, true, true,
       {{"blk.txt", "a=1\na=1\n"}}},
      {"/F with a pattern creates no header", "AB", {"[??]", "@blk.txt"}, kForce,
       "[A]\n", "[A]\n",
       {"Fehler: Abschnittsname ung\x81ltig: [??]"}, 44, true, false,
       {{"blk.txt", "n\n"}}},
      {"/F fallback when the @ is missing: the first character is dropped", "AB", {"[N]", "xblk.txt"}, kForce,
       "[A]\n", "[A]\n[N]\nn\n",
       {"Abschnitt: [N] um Datei: blk.txt erweitert."}, 0, true, false,
       {{"blk.txt", "n\n"}}},
      {"missing section", "AB", {"[Z]", "@blk.txt"}, {},
       "[A]\n", "[A]\n",
       {"Fehler: Abschnitt: [Z] ist nicht vorhanden."}, 41, true, false,
       {{"blk.txt", "n\n"}}},
      {"missing section and block file", "AB", {"[Z]", "@no.txt"}, {},
       "[A]\n", "[A]\n",
       {"Fehler: Abschnitt: [Z] ist nicht vorhanden.", "Fehler: Datei: NO.TXT nicht gefunden."}, 21},
      {"missing section and block file, with /F", "AB", {"[Z]", "@no.txt"}, kForce,
       "[A]\n", "[A]\n",
       {"Datei: no.txt nicht gefunden."}},
      {"missing block file", "AB", {"[A]", "@no.txt"}, {},
       "[A]\n", "[A]\n",
       {"Fehler: Datei: NO.TXT nicht gefunden."}, 21},
      {"missing block file, with /F", "AB", {"[A]", "@no.txt"}, kForce,
       "[A]\n", "[A]\n",
       {"Datei: no.txt nicht gefunden."}},
      {"block file without @", "AB", {"[A]", "blk.txt"}, {},
       "[A]\n", "[A]\n",
       {"Fehler: Keine Dateizuweisung mit @DATEINAME erfolgt. (BLK.TXT)"}, 20, true, false,
       {{"blk.txt", "n\n"}}},
      {"block file without @, with /F: nothing at all", "AB", {"[A]", "blk.txt"}, kForce,
       "[A]\n", "[A]\n",
       {}, 0, true, false,
       {{"blk.txt", "n\n"}}},
      {"a pattern that fits two sections", "AB", {"[?]", "@blk.txt"}, kForce,
       "[A]\n[B]\n", "[A]\n[B]\n",
       {"Fehler: Abschnittsname mu\xE1 eindeutig sein. ([?])"}, 43, true, false,
       {{"blk.txt", "n\n"}}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(TransferTest, DuplicateCheckStaysOffAfterTheSectionWasCreated) {
  run::Options.force = true;
  run::Options.checkDuplicates = true;
  Write("TEST.INI", "[A]\n");
  Write("blk.txt", "n\n");
  SetTokens({"TEST.INI", "AB", "[N]", "@blk.txt"});
  engine::LoadIniDocument();
  engine::AppendBlockToSection();
  xText::ReleaseTextIndex();
  EXPECT_EQ(Read("TEST.INI"), "[A]\n\n[N]\nn\n");
  EXPECT_FALSE(run::Options.checkDuplicates);
}

TEST_F(TransferTest, AppendBlock) {
  const CommandCase cases[] = {
      {"after the last byte of the file", "BA", {"@blk.txt"}, {},
       "[A]\na=1\n", "[A]\na=1\nn=1\nn=2\n",
       {"Datei: blk.txt angehangen."}, 0, true, false,
       {{"blk.txt", "n=1\r\nn=2\r\n"}}},
      {"an open last line is closed first", "BA", {"@blk.txt"}, {},
       "[A]\na=1", "[A]\na=1\nn\n",
       {"Datei: blk.txt angehangen."}, 0, true, false,
       {{"blk.txt", "n\n"}}},
      {"/O puts the block on top", "BA", {"@blk.txt"}, {.top = true},
       ";top\n[A]\n", "n=1\nn=2\n;top\n[A]\n",
       {"Datei: blk.txt angehangen."}, 0, true, false,
       {{"blk.txt", "n=1\nn=2"}}},
      {"/O behind the byte-order mark", "BA", {"@blk.txt"}, {.top = true},
       kBom + "[A]\n", kBom + "n\n[A]\n",
       {"Datei: blk.txt angehangen."}, 0, true, false,
       {{"blk.txt", "n\n"}}},
      {"the block's byte-order mark belongs to no line", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\n[B]\nk=1\n",
       {"Datei: blk.txt angehangen."}, 0, true, false,
       {{"blk.txt", kBom + "[B]\nk=1\n"}}},
      {"only the start of a mark is text", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\n\xEF\xBBx\n\xEF\n",
       {"Datei: blk.txt angehangen."}, 0, true, false,
       {{"blk.txt", "\xEF\xBBx\n\xEF"}}},
      {"a mark later on is text", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\nk\n" + kBom + "\n",
       {"Datei: blk.txt angehangen."}, 0, true, false,
       {{"blk.txt", "k\n" + kBom}}},
      {"missing block file", "BA", {"@no.txt"}, {},
       "[A]\n", "[A]\n",
       {"Fehler: Datei: NO.TXT nicht gefunden."}, 21},
      {"missing block file, with /F: nothing at all", "BA", {"@no.txt"}, kForce,
       "[A]\n", "[A]\n",
       {}},
      {"block file without @", "BA", {"blk.txt"}, {},
       "[A]\n", "[A]\n",
       {"Fehler: Keine Dateizuweisung mit @DATEINAME erfolgt. (BLK.TXT)"}, 20, true, false,
       {{"blk.txt", "n\n"}}},
      {"block file without @, with /F: nothing at all", "BA", {"blk.txt"}, kForce,
       "[A]\n", "[A]\n",
       {}, 0, true, false,
       {{"blk.txt", "n\n"}}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(TransferTest, TheIniFileAsItsOwnBlockIsReadOnlyAsItWas) {
  // Larger than one output block, so the append reaches the disk while the
  // block is still being read. A file-size limit turns a runaway into a failure.
  std::string ini = "[A]\n";
  // The lines add up to 74894 bytes with the header, and the last one ends with LF, so the
  // appended copy starts on a line of its own.
  for (int i = 0; i < 4000; ++i) ini += "key" + std::to_string(i) + "=some value\n";
  Write("TEST.INI", ini);
  SetTokens({"TEST.INI", "BA", "@TEST.INI"});
  engine::LoadIniDocument();
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit capped = old;
  // Leaves room for twice the expected result, 299576 bytes against 149788. Only the soft limit is
  // lowered, so the old value can be set again afterwards without special rights.
  capped.rlim_cur = 4 * ini.size();
  // Exceeding the limit sends this signal, which would end the whole test program. When it is
  // ignored, the write fails with an error instead. It has to be in place before the limit is.
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &capped);
  // An exception is only recorded here and the test goes on, so the limit and the signal are put
  // back in that case too.
  EXPECT_NO_THROW(engine::AppendBlock());
  // Limit and signal handling apply to the whole process, so later tests would inherit them. The
  // limit goes first: while it is low, the signal must stay ignored.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  xText::ReleaseTextIndex();
  // Exactly two copies: a handler that kept reading what it had just appended would produce more,
  // and one that stopped early would produce less.
  EXPECT_EQ(Read("TEST.INI"), ini + ini);
}

TEST_F(TransferTest, BlockFileLineEnds) {
  const std::string longLine(65535, 'x');   // its CR ends one read block, its LF starts the next
  const CommandCase cases[] = {
      {"CR LF, LF and a lone CR end a line; Ctrl-Z ends the file", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\na\nb\nc\nd\n\ne\n",
       {"Datei: blk.txt angehangen."}, 0, true, false,
       {{"blk.txt", "a\r\nb\nc\rd\r\n\re\x1Arest\r\n"}}},
      {"LF only", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\nk=1\nk=2\n",
       {"Datei: blk.txt angehangen."}, 0, true, false,
       {{"blk.txt", "k=1\nk=2\n"}}},
      {"an empty block file adds nothing", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\n",
       {"Datei: blk.txt angehangen."}, 0, true, false,
       {{"blk.txt", ""}}},
      {"long lines are not cut", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\n" + longLine + "\ny\n",
       {"Datei: blk.txt angehangen."}, 0, true, false,
       {{"blk.txt", longLine + "\r\ny"}}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(TransferTest, EnvironmentReferencesInBlockLines) {
  setenv("QUENDAL_APPDIR", "C:\\APPS", 1);
  unsetenv("QUENDAL_UNSET");
  const CommandCase cases[] = {
      {"a set variable is replaced", "AB", {"[A]", "@blk.txt"}, {},
       "[A]\n", "[A]\npath=C:\\APPS\\bin\nplain=50%\n",
       {"Abschnitt: [A] um Datei: blk.txt erweitert."}, 0, true, false,
       {{"blk.txt", "path=%quendal_appdir%\\bin\nplain=50%\n"}}},
      {"an unset variable warns and the line stays", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\nx=%QUENDAL_UNSET%\n",
       {"Warnung: Enviroment Variable QUENDAL_UNSET nicht gefunden !", "Datei: blk.txt angehangen."}, 99, true, false,
       {{"blk.txt", "x=%QUENDAL_UNSET%\n"}}},
  };
  for (const auto& c : cases) Run(c);
  unsetenv("QUENDAL_APPDIR");
}

}  // namespace
