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

struct Switches {
  bool force = false;
  bool top = false;
  bool dup = false;
  bool overwrite = false;
  bool append = false;
  int max = 0;
};

// A file beside the INI file. With followsIni its LFs become the INI file's
// line end in the CR LF round (targets that receive raw INI lines).
struct OtherFile {
  std::string name;
  std::string bytes;
  bool followsIni = false;
};

struct TransferCase {
  const char* what;
  const char* command;
  std::vector<std::string> params;   // tokens 3 and on
  Switches switches;
  std::string before;                // the INI file, written with LF
  std::string after;
  std::vector<OtherFile> filesBefore;
  std::vector<OtherFile> filesAfter; // "<missing>" for a file that must not exist
  std::vector<std::string> messages; // code page 437, as the screen shows them after the load
  int error = 0;
  bool crlfToo = true;
  bool lastMessagesOnly = false;     // the status line is rewritten before them
};

using testfix::WithLineEnd;

class TransferTest : public testfix::IniFileTest {
 protected:
  void Run(const TransferCase& c) {
    for (const std::string lineEnd : {"\n", "\r\n"}) {
      if (lineEnd == "\r\n" && !c.crlfToo) continue;
      SCOPED_TRACE(std::string(c.what) + (lineEnd == "\n" ? " (LF)" : " (CR LF)"));
      run::ResetRunState();
      run::Options.force = c.switches.force;
      run::Options.insertAtTop = c.switches.top;
      run::Options.checkDuplicates = c.switches.dup;
      run::Options.overwriteTarget = c.switches.overwrite;
      run::Options.appendTarget = c.switches.append;
      if (c.switches.max > 0) run::Options.maxActions = c.switches.max;
      for (const auto& f : c.filesAfter) std::filesystem::remove(Path(f.name));
      Write("TEST.INI", WithLineEnd(c.before, lineEnd));
      for (const auto& f : c.filesBefore) Write(f.name, f.followsIni ? WithLineEnd(f.bytes, lineEnd) : f.bytes);
      SetTokens({"TEST.INI", c.command});
      for (std::size_t i = 0; i < c.params.size(); ++i) run::Tokens[i + 3] = c.params[i];

      engine::LoadIniDocument();
      TakeScreenLines();
      testfix::RunCommand(c.command);
      xText::ReleaseTextIndex();

      EXPECT_EQ(Read("TEST.INI"), WithLineEnd(c.after, lineEnd));
      for (const auto& f : c.filesAfter) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(Read(f.name), f.followsIni ? WithLineEnd(f.bytes, lineEnd) : f.bytes);
      }
      std::vector<std::string> expected;
      for (const auto& m : c.messages) expected.push_back(Shown(m));
      std::vector<std::string> shown = TakeScreenLines();
      if (c.lastMessagesOnly && shown.size() > expected.size())
        shown.erase(shown.begin(), shown.end() - static_cast<std::ptrdiff_t>(expected.size()));
      EXPECT_EQ(shown, expected);
      EXPECT_EQ(run::State.lastErrorNumber, c.error);
      EXPECT_FALSE(xText::IsOpen());
    }
  }
};

const Switches kForce{.force = true};
const std::string kBom = "\xEF\xBB\xBF";
const char* const kIni = ";top\n[A]\na=1\n\n[B1]\nb=1\n[B2]\nb=2\n\n[B3]\nb=3";

TEST_F(TransferTest, SectionToFile) {
  const std::string threeSections = "[B1]\nb=1\n[B2]\nb=2\n\n[B3]\nb=3";
  const TransferCase cases[] = {
      {"three sections in file order, lines as they stand", "AX", {"[b?]", "@out.txt"}, {},
       kIni, kIni, {}, {{"out.txt", threeSections, true}},
       {"Abschnitt: [B1] in Datei: out.txt geschrieben.", "Abschnitt: [B2] in Datei: out.txt geschrieben.",
        "Abschnitt: [B3] in Datei: out.txt geschrieben."}},
      {"/M2 writes the first two", "AX", {"[B?]", "@out.txt"}, {.max = 2},
       kIni, kIni, {}, {{"out.txt", "[B1]\nb=1\n[B2]\nb=2\n\n", true}},
       {"Abschnitt: [B1] in Datei: out.txt geschrieben.", "Abschnitt: [B2] in Datei: out.txt geschrieben."}},
      {"an existing target is refused", "AX", {"[A]", "@out.txt"}, {},
       kIni, kIni, {{"out.txt", "old\n"}}, {{"out.txt", "old\n"}},
       {"Fehler: Datei: out.txt existiert bereits."}, 22},
      {"/\x9A replaces the target", "AX", {"[A]", "@out.txt"}, {.overwrite = true},
       kIni, kIni, {{"out.txt", "old\n"}}, {{"out.txt", "[A]\na=1\n\n", true}},
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}},
      {"/F replaces the target", "AX", {"[A]", "@out.txt"}, kForce,
       kIni, kIni, {{"out.txt", "old\n"}}, {{"out.txt", "[A]\na=1\n\n", true}},
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}},
      {"/A adds at the end of the target", "AX", {"[A]", "@out.txt"}, {.append = true},
       kIni, kIni, {{"out.txt", "old\r\n"}}, {{"out.txt", "old\r\n" + WithLineEnd("[A]\na=1\n\n", "\n")}},
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}, 0, false},
      {"/A closes an open last line with the target's line end", "AX", {"[A]", "@out.txt"}, {.append = true},
       kIni, kIni, {{"out.txt", "old\r\nend"}}, {{"out.txt", "old\r\nend\r\n[A]\na=1\n\n"}},
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}, 0, false},
      {"/A to a target holding only a byte-order mark adds no empty line", "AX", {"[A]", "@out.txt"},
       {.append = true}, kIni, kIni, {{"out.txt", kBom}}, {{"out.txt", kBom + "[A]\na=1\n\n", true}},
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}},
      {"/A to a missing target creates it", "AX", {"[A]", "@out.txt"}, {.append = true},
       kIni, kIni, {}, {{"out.txt", "[A]\na=1\n\n", true}},
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}},
      {"no byte-order mark goes to the target", "AX", {"[A]", "@out.txt"}, {},
       kBom + "[A]\nx\n", kBom + "[A]\nx\n", {}, {{"out.txt", "[A]\nx\n", true}},
       {"Abschnitt: [A] in Datei: out.txt geschrieben."}},
      {"the INI file as target is read before it is replaced", "AX", {"[A]", "@TEST.INI"}, kForce,
       kIni, "[A]\na=1\n\n", {}, {}, {"Abschnitt: [A] in Datei: TEST.INI geschrieben."}},
      {"the INI file as target with /A", "AX", {"[A]", "@TEST.INI"}, {.append = true},
       kIni, std::string(kIni) + "\n[A]\na=1\n\n", {}, {}, {"Abschnitt: [A] in Datei: TEST.INI geschrieben."}},
      {"missing section", "AX", {"[Z]", "@out.txt"}, {},
       kIni, kIni, {}, {{"out.txt", "<missing>"}}, {"Fehler: Abschnitt: [Z] ist nicht vorhanden."}, 41},
      {"missing section, with /F", "AX", {"[Z]", "@out.txt"}, kForce,
       kIni, kIni, {}, {{"out.txt", "<missing>"}}, {"Abschnitt: [Z] fehlt, Datei: out.txt nicht erstellt."}},
      {"target without @, with /F", "AX", {"[A]", "out.txt"}, kForce,
       kIni, kIni, {}, {{"out.txt", "<missing>"}},
       {"Fehler: Keine Dateizuweisung mit @DATEINAME erfolgt. (OUT.TXT)"}, 20},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(TransferTest, AppendBlockToSection) {
  const TransferCase cases[] = {
      {"the last section of a file with a final line end", "AB", {"[B]", "@blk.txt"}, {},
       "[A]\na=1\n[B]\nb=1\n", "[A]\na=1\n[B]\nb=1\nn=1\nn=2\n", {{"blk.txt", "n=1\r\nn=2\r\n"}}, {},
       {"Abschnitt: [B] um Datei: blk.txt erweitert."}},
      {"behind the section's tail, before the next header", "AB", {"[a]", "@blk.txt"}, {},
       "[A]\na=1\n\n;end\n[B]\n", "[A]\na=1\n\n;end\nn\n[B]\n", {{"blk.txt", "n\n"}}, {},
       {"Abschnitt: [A] um Datei: blk.txt erweitert."}},
      {"an open last line is closed first", "AB", {"[A]", "@blk.txt"}, {},
       "[A]\na=1", "[A]\na=1\nn\n", {{"blk.txt", "n"}}, {},
       {"Abschnitt: [A] um Datei: blk.txt erweitert."}},
      {"trailing blanks of the file name are dropped", "AB", {"[A]", "@blk.txt  "}, {},
       "[A]\n", "[A]\nn\n", {{"blk.txt", "n\n"}}, {}, {"Abschnitt: [A] um Datei: blk.txt erweitert."}},
      {"/D is exact and case-sensitive; a doubled block line is written twice", "AB", {"[A]", "@blk.txt"},
       {.dup = true}, "[A]\nx=1\nX=2\n[B]\ny\n", "[A]\nx=1\nX=2\nx=2\ny\ny\n[B]\ny\n",
       {{"blk.txt", "x=1\nx=2\ny\ny\n"}}, {}, {"Abschnitt: [A] um Datei: blk.txt erweitert."}},
      {"/F creates the missing section: empty line, header, block", "AB", {"[N]", "@blk.txt"},
       {.force = true, .dup = true}, "[A]\na=1\n", "[A]\na=1\n\n[N]\na=1\na=1\n",
       {{"blk.txt", "a=1\na=1\n"}}, {},
       {"Abschnitt: [N] angehangen.", "Abschnitt: [N] an Datei: blk.txt angehangen.",
        "Abschnitt: [N] um Datei: blk.txt erweitert."}, 0, true, true},
      {"/F with a pattern creates no header", "AB", {"[??]", "@blk.txt"}, kForce,
       "[A]\n", "[A]\n", {{"blk.txt", "n\n"}}, {}, {"Fehler: Abschnittsname ung\x81ltig: [??]"}, 44},
      {"/F fallback when the @ is missing: the first character is dropped", "AB", {"[N]", "xblk.txt"}, kForce,
       "[A]\n", "[A]\n[N]\nn\n", {{"blk.txt", "n\n"}}, {}, {"Abschnitt: [N] um Datei: blk.txt erweitert."}},
      {"missing section", "AB", {"[Z]", "@blk.txt"}, {},
       "[A]\n", "[A]\n", {{"blk.txt", "n\n"}}, {}, {"Fehler: Abschnitt: [Z] ist nicht vorhanden."}, 41},
      {"missing section and block file", "AB", {"[Z]", "@no.txt"}, {},
       "[A]\n", "[A]\n", {}, {},
       {"Fehler: Abschnitt: [Z] ist nicht vorhanden.", "Fehler: Datei: NO.TXT nicht gefunden."}, 21},
      {"missing section and block file, with /F", "AB", {"[Z]", "@no.txt"}, kForce,
       "[A]\n", "[A]\n", {}, {}, {"Datei: no.txt nicht gefunden."}},
      {"missing block file", "AB", {"[A]", "@no.txt"}, {},
       "[A]\n", "[A]\n", {}, {}, {"Fehler: Datei: NO.TXT nicht gefunden."}, 21},
      {"missing block file, with /F", "AB", {"[A]", "@no.txt"}, kForce,
       "[A]\n", "[A]\n", {}, {}, {"Datei: no.txt nicht gefunden."}},
      {"block file without @", "AB", {"[A]", "blk.txt"}, {},
       "[A]\n", "[A]\n", {{"blk.txt", "n\n"}}, {},
       {"Fehler: Keine Dateizuweisung mit @DATEINAME erfolgt. (BLK.TXT)"}, 20},
      {"block file without @, with /F: nothing at all", "AB", {"[A]", "blk.txt"}, kForce,
       "[A]\n", "[A]\n", {{"blk.txt", "n\n"}}, {}, {}},
      {"a pattern that fits two sections", "AB", {"[?]", "@blk.txt"}, kForce,
       "[A]\n[B]\n", "[A]\n[B]\n", {{"blk.txt", "n\n"}}, {},
       {"Fehler: Abschnittsname mu\xE1 eindeutig sein. ([?])"}, 43},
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
  const TransferCase cases[] = {
      {"after the last byte of the file", "BA", {"@blk.txt"}, {},
       "[A]\na=1\n", "[A]\na=1\nn=1\nn=2\n", {{"blk.txt", "n=1\r\nn=2\r\n"}}, {},
       {"Datei: blk.txt angehangen."}},
      {"an open last line is closed first", "BA", {"@blk.txt"}, {},
       "[A]\na=1", "[A]\na=1\nn\n", {{"blk.txt", "n\n"}}, {}, {"Datei: blk.txt angehangen."}},
      {"/O puts the block on top", "BA", {"@blk.txt"}, {.top = true},
       ";top\n[A]\n", "n=1\nn=2\n;top\n[A]\n", {{"blk.txt", "n=1\nn=2"}}, {}, {"Datei: blk.txt angehangen."}},
      {"/O behind the byte-order mark", "BA", {"@blk.txt"}, {.top = true},
       kBom + "[A]\n", kBom + "n\n[A]\n", {{"blk.txt", "n\n"}}, {}, {"Datei: blk.txt angehangen."}},
      {"the block's byte-order mark belongs to no line", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\n[B]\nk=1\n", {{"blk.txt", kBom + "[B]\nk=1\n"}}, {}, {"Datei: blk.txt angehangen."}},
      {"only the start of a mark is text", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\n\xEF\xBBx\n\xEF\n", {{"blk.txt", "\xEF\xBBx\n\xEF"}}, {}, {"Datei: blk.txt angehangen."}},
      {"a mark later on is text", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\nk\n" + kBom + "\n", {{"blk.txt", "k\n" + kBom}}, {}, {"Datei: blk.txt angehangen."}},
      {"missing block file", "BA", {"@no.txt"}, {},
       "[A]\n", "[A]\n", {}, {}, {"Fehler: Datei: NO.TXT nicht gefunden."}, 21},
      {"missing block file, with /F: nothing at all", "BA", {"@no.txt"}, kForce, "[A]\n", "[A]\n", {}, {}, {}},
      {"block file without @", "BA", {"blk.txt"}, {},
       "[A]\n", "[A]\n", {{"blk.txt", "n\n"}}, {},
       {"Fehler: Keine Dateizuweisung mit @DATEINAME erfolgt. (BLK.TXT)"}, 20},
      {"block file without @, with /F: nothing at all", "BA", {"blk.txt"}, kForce,
       "[A]\n", "[A]\n", {{"blk.txt", "n\n"}}, {}, {}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(TransferTest, TheIniFileAsItsOwnBlockIsReadOnlyAsItWas) {
  // Larger than one output block, so the append reaches the disk while the
  // block is still being read. A file-size limit turns a runaway into a failure.
  std::string ini = "[A]\n";
  for (int i = 0; i < 4000; ++i) ini += "key" + std::to_string(i) + "=some value\n";
  Write("TEST.INI", ini);
  SetTokens({"TEST.INI", "BA", "@TEST.INI"});
  engine::LoadIniDocument();
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit capped = old;
  capped.rlim_cur = 4 * ini.size();
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &capped);
  EXPECT_NO_THROW(engine::AppendBlock());
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  xText::ReleaseTextIndex();
  EXPECT_EQ(Read("TEST.INI"), ini + ini);
}

TEST_F(TransferTest, BlockFileLineEnds) {
  const std::string longLine(65535, 'x');   // its CR ends one read block, its LF starts the next
  const TransferCase cases[] = {
      {"CR LF, LF and a lone CR end a line; Ctrl-Z ends the file", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\na\nb\nc\nd\n\ne\n", {{"blk.txt", "a\r\nb\nc\rd\r\n\re\x1Arest\r\n"}}, {},
       {"Datei: blk.txt angehangen."}},
      {"LF only", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\nk=1\nk=2\n", {{"blk.txt", "k=1\nk=2\n"}}, {}, {"Datei: blk.txt angehangen."}},
      {"an empty block file adds nothing", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\n", {{"blk.txt", ""}}, {}, {"Datei: blk.txt angehangen."}},
      {"long lines are not cut", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\n" + longLine + "\ny\n", {{"blk.txt", longLine + "\r\ny"}}, {},
       {"Datei: blk.txt angehangen."}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(TransferTest, EnvironmentReferencesInBlockLines) {
  setenv("QUENDAL_APPDIR", "C:\\APPS", 1);
  unsetenv("QUENDAL_UNSET");
  const TransferCase cases[] = {
      {"a set variable is replaced", "AB", {"[A]", "@blk.txt"}, {},
       "[A]\n", "[A]\npath=C:\\APPS\\bin\nplain=50%\n", {{"blk.txt", "path=%quendal_appdir%\\bin\nplain=50%\n"}}, {},
       {"Abschnitt: [A] um Datei: blk.txt erweitert."}},
      {"an unset variable warns and the line stays", "BA", {"@blk.txt"}, {},
       "[A]\n", "[A]\nx=%QUENDAL_UNSET%\n", {{"blk.txt", "x=%QUENDAL_UNSET%\n"}}, {},
       {"Warnung: Enviroment Variable QUENDAL_UNSET nicht gefunden !", "Datei: blk.txt angehangen."}, 99},
  };
  for (const auto& c : cases) Run(c);
  unsetenv("QUENDAL_APPDIR");
}

}  // namespace
