// The section and transfer commands through the real binary: the INI file
// before and after, the other files involved, the output lines, exit code 0.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::TempDir;
using Lines = std::vector<std::string>;
using e2e::RunOn;
using e2e::Status;

// Each test gives RunOn the bytes of an INI file and the arguments, compares the complete list of
// output lines, then reads the files back byte for byte, so line ends and a byte order mark count
// too. Calls inside one test share a directory: TEST.INI is written anew by each RunOn, but side
// files such as out.txt carry over, which makes the order of those calls matter. Refused names are
// tested by calling the harness directly, because there one particular exit code is expected.
const std::string kBom = "\xEF\xBB\xBF";

TEST(SectionCommands, AddFindsTheSectionInOtherCase) {
  TempDir dir;
  const std::string ini = "[Desktop]\r\nWallpaper=(None)\r\n";
  // The error repeats the name as typed, while the file keeps its own spelling.
  EXPECT_EQ(RunOn(dir, ini, {"AA", "[DESKTOP]"}),
            (Lines{Status(3, 1), "Fehler: Abschnitt: [DESKTOP] ist bereits vorhanden."}));
  EXPECT_EQ(dir.read("TEST.INI"), ini);
}

TEST(SectionCommands, AddAppendsAndAtTheTop) {
  TempDir dir;
  EXPECT_EQ(RunOn(dir, "; intro\r\n[A]\r\nx=1", {"AA", "[Neu]"}),
            (Lines{Status(3, 1), "Abschnitt: [Neu] eingetragen."}));
  // The last line had no line end, so one is added before the header; otherwise the result would
  // be "x=1[Neu]". Both new line ends are CR LF, like the rest of the file.
  EXPECT_EQ(dir.read("TEST.INI"), "; intro\r\n[A]\r\nx=1\r\n[Neu]\r\n");

  EXPECT_EQ(RunOn(dir, kBom + "; intro\n[A]\n", {"AA", "[Neu]", "/O"}),
            (Lines{Status(3, 1), "Abschnitt: [Neu] eingetragen."}));
  // The byte order mark must stay in front of everything, so the top means directly behind it.
  // Here the new header is followed by a blank line, and the line ends are LF as in the file.
  EXPECT_EQ(dir.read("TEST.INI"), kBom + "[Neu]\n\n; intro\n[A]\n");
}

TEST(SectionCommands, DeleteWithPatternAndLimit) {
  TempDir dir;
  const std::string ini = "; keep\r\n[S1]\r\na=1\r\n\r\n; about S2\r\n[S2]\r\nb=2\r\n[S3]\r\nc=3\r\n";
  // The pattern fits all three sections in either case, but /M2 stops after two, so [S3] survives.
  // The comment "; about S2" stands before the next header and so belongs to [S1]; it goes with
  // that section.
  EXPECT_EQ(RunOn(dir, ini, {"AL", "[s?]", "/M2"}),
            (Lines{Status(10, 3), "Abschnitt: [S1] gel\xC3\xB6scht.", "Abschnitt: [S2] gel\xC3\xB6scht."}));
  EXPECT_EQ(dir.read("TEST.INI"), "; keep\r\n[S3]\r\nc=3\r\n");

  EXPECT_EQ(RunOn(dir, "a\n[A]\nb\n", {"AL", "????"}),
            (Lines{"Bearbeite Datei: TEST.INI mit 4 Zeilen ohne Abschnitte",
                   "Abschnitt: INI ohne Abschnitte gel\xC3\xB6scht."}));
  EXPECT_EQ(dir.read("TEST.INI"), "");
}

TEST(SectionCommands, RenameAndCopy) {
  TempDir dir;
  // The trailing comment is part of the name to be matched, again in any case. The rename replaces
  // the whole header line, so the old comment does not survive.
  EXPECT_EQ(RunOn(dir, "[A]\nx=1\n[Alt] ; note\ny=2\n\n", {"AU", "[ALT] ; NOTE", "[Neu Name]"}),
            (Lines{Status(6, 2), "Abschnitt: [ALT] ; NOTE umbenannt in [Neu Name]."}));
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\nx=1\n[Neu Name]\ny=2\n\n");

  // The target is compared without regard to case, so [b] collides with [B], and /F does not
  // override that.
  EXPECT_EQ(RunOn(dir, "[A]\nx=1\n[B]\n", {"AU", "[A]", "[b]", "/F"}),
            (Lines{Status(4, 2), "Abschnitt [A] nicht umbenannt, da [b] bereits vorhanden."}));
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\nx=1\n[B]\n");

  EXPECT_EQ(RunOn(dir, "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", {"AK", "[a]", "[C]"}),
            (Lines{Status(6, 2), "Abschnitt: [A] nach [C] kopiert."}));
  // The blank line that closes [A] is part of the section and is copied with it.
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n[C]\r\nx=1\r\n\r\n");

  EXPECT_EQ(RunOn(dir, ";top\n[A]\nx=1\n", {"AK", "[A]", "[C]", "/O"}),
            (Lines{Status(4, 1), "Abschnitt: [A] nach [C] kopiert."}));
  // At the top the copy goes before the leading comment, with no blank line added, unlike a header
  // added by AA with /O.
  EXPECT_EQ(dir.read("TEST.INI"), "[C]\nx=1\n;top\n[A]\nx=1\n");
}

TEST(SectionCommands, CaseConversionInBothEncodings) {
  TempDir dir;
  // UTF-8: ä ü ö go to capitals, ß stays, and nothing else changes.
  EXPECT_EQ(RunOn(dir, "[k\xC3\xA4se]\nstra\xC3\x9F" "e=gr\xC3\xBCn \xC3\xB6l\n[B]\nb\n", {"AGR", "[K\xC3\x84SE]"}),
            (Lines{Status(5, 2), "Abschnitt: [K\xC3\x84SE] in Gro\xC3\x9Fschrift umgewandelt."}));
  // The literal is split before the E because a hex escape takes every hex digit that follows it;
  // unsplit, the E would become part of the escape. Section [B] must keep its small letters.
  EXPECT_EQ(dir.read("TEST.INI"), "[K\xC3\x84SE]\nSTRA\xC3\x9F" "E=GR\xC3\x9CN \xC3\x96L\n[B]\nb\n");

  // Code page 437, and the header goes to small letters too.
  EXPECT_EQ(RunOn(dir, "[K\x8ESE]\r\nGR\x9AN=\x99L\r\n", {"AKL", "[k\x84se]"}),
            (Lines{Status(3, 1), "Abschnitt: [K\xC3\x84SE] in Kleinschrift umgewandelt."}));
  // The file stays in code page 437 although the messages are UTF-8: byte 8E becomes 84, 9A
  // becomes 81 and 99 becomes 94.
  EXPECT_EQ(dir.read("TEST.INI"), "[k\x84se]\r\ngr\x81n=\x94l\r\n");

  EXPECT_EQ(RunOn(dir, "[A]\n", {"AKL", "[Z]", "/F"}),
            (Lines{Status(2, 1), "Abschnitt: [Z] NICHT Kleinschrift umgewandelt."}));
}

TEST(TransferCommands, SectionsToAFile) {
  TempDir dir;
  const std::string ini = "[A]\r\na=1\r\n[B1]\r\nb=1\r\n[B2]\r\nb=2\r\n\r\n[B3]\r\nb=3\r\n";
  // Three matches go into one new file. The check for an existing file must therefore not hit the
  // second match, when out.txt has already been created by the first.
  EXPECT_EQ(RunOn(dir, ini, {"AX", "[B?]", "@out.txt"}),
            (Lines{Status(10, 4), "Abschnitt: [B1] in Datei: out.txt geschrieben.",
                   "Abschnitt: [B2] in Datei: out.txt geschrieben.", "Abschnitt: [B3] in Datei: out.txt geschrieben."}));
  EXPECT_EQ(dir.read("out.txt"), "[B1]\r\nb=1\r\n[B2]\r\nb=2\r\n\r\n[B3]\r\nb=3\r\n");
  EXPECT_EQ(dir.read("TEST.INI"), ini);

  // This call relies on out.txt from the call before: without an option an existing file is
  // refused and left alone.
  EXPECT_EQ(RunOn(dir, ini, {"AX", "[A]", "@out.txt"}),
            (Lines{Status(10, 4), "Fehler: Datei: out.txt existiert bereits."}));
  EXPECT_EQ(dir.read("out.txt"), "[B1]\r\nb=1\r\n[B2]\r\nb=2\r\n\r\n[B3]\r\nb=3\r\n");

  // /Ü as the shell hands it over, in UTF-8.
  EXPECT_EQ(RunOn(dir, ini, {"AX", "[B?]", "@out.txt", "/\xC3\x9C", "/M2"}),
            (Lines{Status(10, 4), "Abschnitt: [B1] in Datei: out.txt geschrieben.",
                   "Abschnitt: [B2] in Datei: out.txt geschrieben."}));
  // The old content is replaced once for the whole run, not per section, or only [B2] would be
  // left.
  EXPECT_EQ(dir.read("out.txt"), "[B1]\r\nb=1\r\n[B2]\r\nb=2\r\n\r\n");

  EXPECT_EQ(RunOn(dir, ini, {"AX", "[A]", "@out.txt", "/A"}),
            (Lines{Status(10, 4), "Abschnitt: [A] in Datei: out.txt geschrieben."}));
  // With /A the section goes behind the two from the previous call, whose final blank line is
  // kept.
  EXPECT_EQ(dir.read("out.txt"), "[B1]\r\nb=1\r\n[B2]\r\nb=2\r\n\r\n[A]\r\na=1\r\n");

  // /F replaces the existing file, so the three sections collected so far disappear.
  EXPECT_EQ(RunOn(dir, ini, {"AX", "[A]", "@out.txt", "/F"}),
            (Lines{Status(10, 4), "Abschnitt: [A] in Datei: out.txt geschrieben."}));
  EXPECT_EQ(dir.read("out.txt"), "[A]\r\na=1\r\n");
}

TEST(TransferCommands, BlockIntoTheLastSectionOfACrLfFile) {
  TempDir dir;
  dir.write("block.txt", "neu=1\nneu=2\n");   // LF only
  EXPECT_EQ(RunOn(dir, "[A]\r\na=1\r\n[B]\r\nb=1\r\n", {"AB", "[b]", "@block.txt"}),
            (Lines{Status(5, 2), "Abschnitt: [B] um Datei: block.txt erweitert."}));
  // The block's LF line ends are turned into the CR LF of the INI file, which would otherwise end
  // up mixed.
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\r\na=1\r\n[B]\r\nb=1\r\nneu=1\r\nneu=2\r\n");
}

TEST(TransferCommands, BlockWithDuplicateCheck) {
  TempDir dir;
  dir.write("block.txt", "x=1\r\nX=1\r\ny=2\r\ny=2\r\n");
  EXPECT_EQ(RunOn(dir, "[A]\nx=1\n\n[B]\n", {"AB", "[A]", "@block.txt", "/D"}),
            (Lines{Status(5, 2), "Abschnitt: [A] um Datei: block.txt erweitert."}));
  // Of the four block lines only x=1 is dropped. X=1 stays because this comparison respects case,
  // and y=2 is added twice because block lines are checked against the section, not against each
  // other. The lines go in behind the section's blank line, just before [B].
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\nx=1\n\nX=1\ny=2\ny=2\n[B]\n");
}

TEST(TransferCommands, BlockCreatesAMissingSectionUnderForce) {
  TempDir dir;
  dir.write("block.txt", "n=1\n");
  // Creating the section gives a second status line: a blank line and the header raise 3 lines to
  // 5 and 1 section to 2. The block is added after that.
  EXPECT_EQ(RunOn(dir, "[A]\r\nx=1\r\n", {"AB", "[N]", "@block.txt", "/F"}),
            (Lines{Status(3, 1), Status(5, 2), "Abschnitt: [N] angehangen.",
                   "Abschnitt: [N] an Datei: block.txt angehangen.", "Abschnitt: [N] um Datei: block.txt erweitert."}));
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\r\nx=1\r\n\r\n[N]\r\nn=1\r\n");

  EXPECT_EQ(RunOn(dir, "[A]\r\n", {"AB", "[N]", "@block.txt"}),
            (Lines{Status(2, 1), "Fehler: Abschnitt: [N] ist nicht vorhanden."}));
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\r\n");
}

TEST(TransferCommands, EnvironmentReferencesInTheBlock) {
  TempDir dir;
  dir.write("block.txt", "path=%APPDIR%\\bin\nhome=%NOWHERE%\n");
  EXPECT_EQ(RunOn(dir, "[A]\n", {"BA", "@block.txt"}, {{"APPDIR", "/opt/app"}}),
            (Lines{Status(2, 1), "Warnung: Enviroment Variable NOWHERE nicht gefunden !", "Datei: block.txt angehangen."}));
  // A variable that is not set leaves its reference in the text unchanged and gives a warning; the
  // other lines are still added.
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\npath=/opt/app\\bin\nhome=%NOWHERE%\n");
}

TEST(TransferCommands, BlockOnTopOfTheFile) {
  TempDir dir;
  dir.write("block.txt", "; generated\n[Top]\n");
  EXPECT_EQ(RunOn(dir, kBom + "[A]\r\nx=1", {"BA", "@block.txt", "/O"}),
            (Lines{Status(2, 1), "Datei: block.txt angehangen."}));
  // The last line had no line end and still has none, since only the start of the file changes.
  EXPECT_EQ(dir.read("TEST.INI"), kBom + "; generated\r\n[Top]\r\n[A]\r\nx=1");

  EXPECT_EQ(RunOn(dir, "[A]\r\n", {"BA", "block.txt"}),
            (Lines{Status(2, 1), "Fehler: Keine Dateizuweisung mit @DATEINAME erfolgt. (BLOCK.TXT)"}));
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\r\n");
}

// Every header is a section, however many a file holds.
TEST(SectionCommands, FileOfFiveHundredAndOneSections) {
  TempDir dir;
  std::string ini;
  for (int i = 1; i <= 501; ++i) ini += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  // 501 sections of two lines each give 1002 line ends, hence 1003 lines.
  const std::string status = Status(1003, 501);

  // The line pattern k=? finds k=450, so its question mark covers more than one character here.
  EXPECT_EQ(RunOn(dir, ini, {"ZE", "[S450]", "k=?", "k=neu"}),
            (Lines{status, "Zeile: k=450 unter Abschnitt [S450] in k=neu ge\xC3\xA4ndert."}));
  std::string after = ini;
  // 13 is the length of "[S450]\nk=450\n": 7 characters for the header line and 6 for the key
  // line.
  after.replace(after.find("[S450]\nk=450\n"), 13, "[S450]\nk=neu\n");
  EXPECT_EQ(dir.read("TEST.INI"), after);

  EXPECT_EQ(RunOn(dir, after, {"AA", "[s500]"}), (Lines{status, "Fehler: Abschnitt: [s500] ist bereits vorhanden."}));
  EXPECT_EQ(dir.read("TEST.INI"), after);

  EXPECT_EQ(RunOn(dir, after, {"AL", "[S499]"}), (Lines{status, "Abschnitt: [S499] gel\xC3\xB6scht."}));
  std::string deleted = after;
  deleted.erase(deleted.find("[S499]\n"), 13);
  EXPECT_EQ(dir.read("TEST.INI"), deleted);

  // Without a terminal V2 prints the section list: all 500 that are left.
  const Lines listed = RunOn(dir, deleted, {"V2"});
  // Two lines come before the list, so [S1] is at index 2 and [S498] at 499. With [S499] deleted,
  // [S500] follows directly at 500.
  ASSERT_EQ(listed.size(), 2u + 500u);
  EXPECT_EQ(listed[1], "Kommando: V2");
  EXPECT_EQ(listed[2], "[S1]");
  EXPECT_EQ(listed[499], "[S498]");
  EXPECT_EQ(listed[500], "[S500]");
  EXPECT_EQ(listed[501], "[S501]");
}

// A name a command would write as a new header must read back as that
// section; otherwise the command refuses it and the file stays as it was.
TEST(SectionCommands, NewHeadersMustBeRealHeaders) {
  struct Case {
    std::vector<std::string> args;
    std::string shown;   // the name as plain output shows it
  };
  // The cases cover adding, renaming, copying and creating under /F. The name is checked before
  // the block argument: "xblock.txt" lacks its @, yet the name is what gets reported. Under
  // /NETCFG brackets are not needed, but a leading blank or semicolon still rules a name out.
  const std::vector<Case> cases = {
      {{"AA", "Neu"}, "Neu"},
      {{"AA", " [Neu]"}, " [Neu]"},
      {{"AA", "[N]\r\n[M]"}, "[N]\n[M]"},
      {{"AU", "[A]", "core"}, "core"},
      {{"AK", "[A]", "\t[B]"}, "\xE2\x97\x8B[B]"},   // the TAB as its code page 437 glyph
      {{"ZA", "core", "port=2", "/F"}, "core"},
      {{"ZE", "[Foo]?", "k=?", "k=1", "/F"}, "[Foo]?"},
      {{"ZW", "[Foo]#", "p=?", "1", "/F"}, "[Foo]"},   // "#" is a highlight mark on the screen
      {{"AB", "name", "@block.txt", "/F"}, "name"},
      {{"AB", "name", "xblock.txt", "/F"}, "name"},
      {{"AA", " Link", "/NETCFG"}, " Link"},
      {{"ZA", ";Link", "x=1", "/F", "/NETCFG"}, ";Link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TempDir dir;
    dir.write("block.txt", "n=1\n");
    const std::string ini = "[A]\nx=1\n";
    dir.write("TEST.INI", ini);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "TEST.INI");
    const e2e::Result r = e2e::Run(dir, args);
    EXPECT_EQ(r.exitCode, 44) << r.out;
    // The line ends on both sides make sure that the name is shown in full with nothing after it.
    EXPECT_NE(r.out.find("\nFehler: Abschnittsname ung\xC3\xBCltig: " + c.shown + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("TEST.INI"), ini);
  }
}

TEST(SectionCommands, ForceStillCreatesPlainAndNetCfgSections) {
  TempDir dir;
  EXPECT_EQ(RunOn(dir, "[A]\nx=1\n", {"ZA", "[Neu]", "k=1", "/F"}),
            (Lines{Status(3, 1), Status(5, 2), "Abschnitt: [Neu] angehangen.",
                   "Zeile: k=1 unter Abschnitt [Neu] angehangen."}));
  // A section created under /F is set off by a blank line.
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\nx=1\n\n[Neu]\nk=1\n");

  EXPECT_EQ(RunOn(dir, "Link Support\n  Buffers 8\n", {"ZE", "Link Driver NE2000", "PORT ?", "PORT 300", "/F", "/NETCFG"}),
            (Lines{Status(3, 1), "Abschnitt: Link Driver NE2000 angehangen.", "Zeile: PORT 300 eingetragen."}));
  // In this format the new section follows without a blank line, and there is no second status
  // line.
  EXPECT_EQ(dir.read("TEST.INI"), "Link Support\n  Buffers 8\nLink Driver NE2000\nPORT 300\n");

  // The same kind of name without brackets is refused when /NETCFG is not given.
  EXPECT_EQ(RunOn(dir, "Link Support\n", {"AA", "Protocol IPX", "/NETCFG"}),
            (Lines{Status(2, 1), "Abschnitt: Protocol IPX eingetragen."}));
  EXPECT_EQ(dir.read("TEST.INI"), "Link Support\nProtocol IPX\n");
}

}  // namespace
