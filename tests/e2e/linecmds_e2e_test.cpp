// The line commands ZA, ZL and ZE through the real binary: the INI file before
// and after, backups and work files, the output lines and exit code 0.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::TempDir;
using Lines = std::vector<std::string>;
using e2e::RunOn;
using e2e::Status;

TEST(LineCommands, AppendWithBackupLeavesNoWorkFiles) {
  TempDir dir;
  const std::string before = "[Desktop]\r\nPattern=(None)\r\n\r\n[Fonts]\r\nA=1\r\n";
  // [desktop] finds [Desktop]; the report shows the section as typed, and the file keeps its own
  // spelling. The new line goes in front of the blank line that ends the section.
  EXPECT_EQ(RunOn(dir, before, {"ZA", "[desktop]", "Wallpaper=(None)", "/S"}),
            (Lines{Status("TEST.INI", 6, 2), "Sicherheitskopie TEST.BAK erstellt.",
                   "Zeile: Wallpaper=(None) unter Abschnitt [desktop] angehangen."}));
  EXPECT_EQ(dir.read("TEST.INI"),
            "[Desktop]\r\nPattern=(None)\r\nWallpaper=(None)\r\n\r\n[Fonts]\r\nA=1\r\n");
  EXPECT_EQ(dir.read("TEST.BAK"), before);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"TEST.BAK", "TEST.INI"}));
}

TEST(LineCommands, AppendCreatesAMissingSectionUnderForce) {
  TempDir dir;
  // The second status line shows the file with its new section: "[A]\nx=1" counts 2 lines, and
  // with "[C]" and a final line end it counts 4.
  EXPECT_EQ(RunOn(dir, "[A]\nx=1", {"ZA", "[C]", "z=1", "/F"}),
            (Lines{Status("TEST.INI", 2, 1), Status("TEST.INI", 4, 2), "Abschnitt: [C] angehangen.",
                   "Zeile: z=1 unter Abschnitt [C] angehangen."}));
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\nx=1\n[C]\nz=1\n");
}

TEST(LineCommands, DeleteKeepsUntouchedLinesAndTheByteOrderMark) {
  TempDir dir;
  const std::string longLine = "long=" + std::string(5000, 'w');
  const std::string bom = "\xEF\xBB\xBF";
  // The mark stands directly before "[A]" and must not hide the header. OLD=? finds old=1, since
  // patterns ignore case.
  EXPECT_EQ(RunOn(dir, bom + "[A]\n" + longLine + "\ntab=\tx\nold=1\n", {"ZL", "[A]", "OLD=?"}),
            (Lines{Status("TEST.INI", 5, 1), "Zeile: old=1 unter Abschnitt [A] gel\xC3\xB6scht."}));
  EXPECT_EQ(dir.read("TEST.INI"), bom + "[A]\n" + longLine + "\ntab=\tx\n");
}

TEST(LineCommands, ChangeAndItsNotFoundReports) {
  TempDir dir;
  const std::string before = "[S1]\r\nk=1\r\n[S2]\r\nj=2\r\n";
  // [S?] fits both sections, but only S1 has a fitting line. The miss in S2 is reported as an
  // error, and the change in S1 stays.
  EXPECT_EQ(RunOn(dir, before, {"ZE", "[S?]", "k=?", "k=9"}),
            (Lines{Status("TEST.INI", 5, 2), "Zeile: k=1 unter Abschnitt [S1] in k=9 ge\xC3\xA4ndert.",
                   "Fehler: Zeile: k=? unter Abschnitt [S?] nicht gefunden."}));
  EXPECT_EQ(dir.read("TEST.INI"), "[S1]\r\nk=9\r\n[S2]\r\nj=2\r\n");

  EXPECT_EQ(RunOn(dir, "a=1\nb=2\n", {"ZE", "????", "c=?", "c=3", "/F"}),
            (Lines{"Bearbeite Datei: TEST.INI mit 3 Zeilen ohne Abschnitte", "Zeile: c=3 eingetragen."}));
  EXPECT_EQ(dir.read("TEST.INI"), "a=1\nb=2\nc=3\n");

  // Here the missing section and the line are added under a single status line, unlike ZA above,
  // which prints a second one.
  EXPECT_EQ(RunOn(dir, "[A]\nx=1", {"ZE", "[Neu]", "q", "q=1", "/F"}),
            (Lines{Status("TEST.INI", 2, 1), "Abschnitt: [Neu] angehangen.", "Zeile: q=1 eingetragen."}));
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\nx=1\n[Neu]\nq=1\n");
}

TEST(LineCommands, WorkFilesInTempAndPermissionsKept) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.path() / "work"));
  dir.write("TEST.INI", "[A]\nx=1\n");
  // 0640 differs from the 0644 that a newly created file gets under the common umask, so a
  // replaced file that lost its mode would be noticed.
  ASSERT_EQ(chmod(dir.file("TEST.INI").c_str(), 0640), 0);
  const e2e::Result r = e2e::Run(dir, {"TEST.INI", "ZL", "[A]", "x=1"}, {{"TEMP", dir.file("work")}});
  EXPECT_EQ(r.exitCode != 0, e2e::ShowsError(r.out)) << r.out << r.err;
  EXPECT_EQ(e2e::Lines(r.out), (Lines{Status("TEST.INI", 3, 1), "Zeile: x=1 unter Abschnitt [A] gel\xC3\xB6scht."}));
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\n");
  struct stat st {};
  ASSERT_EQ(stat(dir.file("TEST.INI").c_str(), &st), 0);
  // The mask drops the file type and keeps the permission and special bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"TEST.INI", "work"}));
  // Whatever the run put into the TEMP directory must be gone again.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "work"));
}

// Where ZA, and ZW when no line fits, put the line they add at a section's
// end: in front of a blank last line, behind a last line of text.
TEST(LineCommands, PlacementOfAnAddedLine) {
  struct Case {
    const char* what;
    std::string before;
    std::vector<std::string> args;
    std::string after;
  };
  // Only a blank last line is stepped over: "x=1", "" becomes "x=1", "z=3", "", while a comment or
  // an indented continuation line counts as text and stays in front. Under /D an equal line
  // elsewhere in the section is moved rather than doubled, and one already last stays put. A file
  // without a final line end gets one, in the style it already uses.
  const std::vector<Case> cases = {
      {"next header directly after", "[A]\nx=1\n[B]\ny=2\n", {"ZA", "[A]", "z=3"},
       "[A]\nx=1\nz=3\n[B]\ny=2\n"},
      {"blank line before the next header", "[A]\nx=1\n\n[B]\n", {"ZA", "[A]", "z=3"},
       "[A]\nx=1\nz=3\n\n[B]\n"},
      {"comment line before the next header", "[A]\nx=1\n; B follows\n[B]\n", {"ZA", "[A]", "z=3"},
       "[A]\nx=1\n; B follows\nz=3\n[B]\n"},
      {"continuation line stays with its value", "[tox]\nenvlist =\n    py39\n[testenv]\n",
       {"ZA", "[tox]", "skip=1"}, "[tox]\nenvlist =\n    py39\nskip=1\n[testenv]\n"},
      {"no final line end", "[A]\r\nx=1", {"ZA", "[A]", "z=3"}, "[A]\r\nx=1\r\nz=3\r\n"},
      {"final line end: the empty rest", "[A]\nx=1\n", {"ZA", "[A]", "z=3"}, "[A]\nx=1\nz=3\n"},
      {"header only", "[A]\n[B]\n", {"ZA", "[A]", "z=3"}, "[A]\nz=3\n[B]\n"},
      {"/D: the same line last is taken over in its place", "[A]\nx=1\nz=3\n[B]\n",
       {"ZA", "[A]", "z=3", "/D"}, "[A]\nx=1\nz=3\n[B]\n"},
      {"/D: the same line inside moves behind the last line", "[A]\nz=3\nx=1\n[B]\n",
       {"ZA", "[A]", "z=3", "/D"}, "[A]\nx=1\nz=3\n[B]\n"},
      {"/D: the same line before a blank last line moves", "[A]\nz=3\nx=1\n\n[B]\n",
       {"ZA", "[A]", "z=3", "/D"}, "[A]\nx=1\nz=3\n\n[B]\n"},
      {"/O stays under the header", "[A]\nx=1\n[B]\n", {"ZA", "[A]", "z=3", "/O"}, "[A]\nz=3\nx=1\n[B]\n"},
      {"ZW: next header directly after", "[A]\nx=1\n[B]\n", {"ZW", "[A]", "p=?", "1"}, "[A]\nx=1\np=?1\n[B]\n"},
      {"ZW: blank line before the next header", "[A]\nx=1\n\n[B]\n", {"ZW", "[A]", "p=?", "1"},
       "[A]\nx=1\np=?1\n\n[B]\n"},
      {"ZW: comment line", "[A]\nx=1\n; c\n[B]\n", {"ZW", "[A]", "p=?", "1"}, "[A]\nx=1\n; c\np=?1\n[B]\n"},
      {"ZW: no final line end", "[A]\r\nx=1", {"ZW", "[A]", "p=?", "1"}, "[A]\r\nx=1\r\np=?1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The returned lines are not compared, but the checks on exit code and error output inside the
    // helper still apply.
    RunOn(dir, c.before, c.args);
    EXPECT_EQ(dir.read("TEST.INI"), c.after);
  }
}

}  // namespace
