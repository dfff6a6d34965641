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

std::string Status(const std::string& name, int lines, int sections) {
  return "Bearbeite Datei: " + name + " mit " + std::to_string(lines) + " Zeilen und " +
         std::to_string(sections) + " Abschnitten";
}

Lines RunOn(const TempDir& dir, const std::string& before, std::vector<std::string> args,
            const std::map<std::string, std::string>& env = {}) {
  dir.write("TEST.INI", before);
  args.insert(args.begin(), "TEST.INI");
  const e2e::Result r = e2e::Run(dir, args, env);
  EXPECT_EQ(r.exitCode != 0, e2e::ShowsError(r.out)) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  return e2e::Lines(r.out);
}

TEST(LineCommands, AppendWithBackupLeavesNoWorkFiles) {
  TempDir dir;
  const std::string before = "[Desktop]\r\nPattern=(None)\r\n\r\n[Fonts]\r\nA=1\r\n";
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
  EXPECT_EQ(RunOn(dir, "[A]\nx=1", {"ZA", "[C]", "z=1", "/F"}),
            (Lines{Status("TEST.INI", 2, 1), Status("TEST.INI", 4, 2), "Abschnitt: [C] angehangen.",
                   "Zeile: z=1 unter Abschnitt [C] angehangen."}));
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\nx=1\n[C]\nz=1\n");
}

TEST(LineCommands, DeleteKeepsUntouchedLinesAndTheByteOrderMark) {
  TempDir dir;
  const std::string longLine = "long=" + std::string(5000, 'w');
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(RunOn(dir, bom + "[A]\n" + longLine + "\ntab=\tx\nold=1\n", {"ZL", "[A]", "OLD=?"}),
            (Lines{Status("TEST.INI", 5, 1), "Zeile: old=1 unter Abschnitt [A] gel\xC3\xB6scht."}));
  EXPECT_EQ(dir.read("TEST.INI"), bom + "[A]\n" + longLine + "\ntab=\tx\n");
}

TEST(LineCommands, ChangeAndItsNotFoundReports) {
  TempDir dir;
  const std::string before = "[S1]\r\nk=1\r\n[S2]\r\nj=2\r\n";
  EXPECT_EQ(RunOn(dir, before, {"ZE", "[S?]", "k=?", "k=9"}),
            (Lines{Status("TEST.INI", 5, 2), "Zeile: k=1 unter Abschnitt [S1] in k=9 ge\xC3\xA4ndert.",
                   "Fehler: Zeile: k=? unter Abschnitt [S?] nicht gefunden."}));
  EXPECT_EQ(dir.read("TEST.INI"), "[S1]\r\nk=9\r\n[S2]\r\nj=2\r\n");

  EXPECT_EQ(RunOn(dir, "a=1\nb=2\n", {"ZE", "????", "c=?", "c=3", "/F"}),
            (Lines{"Bearbeite Datei: TEST.INI mit 3 Zeilen ohne Abschnitte", "Zeile: c=3 eingetragen."}));
  EXPECT_EQ(dir.read("TEST.INI"), "a=1\nb=2\nc=3\n");

  EXPECT_EQ(RunOn(dir, "[A]\nx=1", {"ZE", "[Neu]", "q", "q=1", "/F"}),
            (Lines{Status("TEST.INI", 2, 1), "Abschnitt: [Neu] angehangen.", "Zeile: q=1 eingetragen."}));
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\nx=1\n[Neu]\nq=1\n");
}

TEST(LineCommands, WorkFilesInTempAndPermissionsKept) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.path() / "work"));
  dir.write("TEST.INI", "[A]\nx=1\n");
  ASSERT_EQ(chmod(dir.file("TEST.INI").c_str(), 0640), 0);
  const e2e::Result r = e2e::Run(dir, {"TEST.INI", "ZL", "[A]", "x=1"}, {{"TEMP", dir.file("work")}});
  EXPECT_EQ(r.exitCode != 0, e2e::ShowsError(r.out)) << r.out << r.err;
  EXPECT_EQ(e2e::Lines(r.out), (Lines{Status("TEST.INI", 3, 1), "Zeile: x=1 unter Abschnitt [A] gel\xC3\xB6scht."}));
  EXPECT_EQ(dir.read("TEST.INI"), "[A]\n");
  struct stat st {};
  ASSERT_EQ(stat(dir.file("TEST.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"TEST.INI", "work"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "work"));
}

}  // namespace
