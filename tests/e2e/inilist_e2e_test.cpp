// INI file lists through the real binary: "@list" and "pre@list@post", the
// skipped list lines, entries that are missing, and the log lines per entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::TempDir;
using Lines = std::vector<std::string>;
using e2e::kDoubleRule;
using e2e::kSingleRule;
using e2e::Records;
using e2e::Status;


TEST(IniList, EveryEntryRunsAndSkippedLinesAndMissingEntriesDoNotStopTheList) {
  TempDir dir;
  dir.write("A.INI", "[S]\nk=1\n");
  // The last entry has no line end and must still run. Of the seven lines, the comment, the empty
  // one and the one of blanks produce no output, which leaves four entries.
  dir.write("B.INI", "[S]\r\nk=1\r\n");
  // A blank before ";" makes an entry, not a comment; LF and CR LF lines mix.
  dir.write("liste.txt", "; Kommentar\r\nA.INI\r\n\r\n   \r\n ;kein Kommentar\r\nFEHLT.INI\nB.INI");
  const e2e::Result r = e2e::Run(dir, {"@liste.txt", "ZA", "[S]", "neu=1"});
  EXPECT_EQ(r.exitCode, 12);
  // The leading blank belongs to the entry's name, hence the two blanks after "Datei:". Missing
  // names are reported in upper case, while the status line keeps the list's spelling.
  EXPECT_EQ(e2e::Lines(r.out),
            (Lines{"Hole INI-Dateiname aus Liste: liste.txt ", kDoubleRule,
                   Status("A.INI", 3, 1), "Zeile: neu=1 unter Abschnitt [S] angehangen.", kSingleRule,
                   "Fehler: Datei:  ;KEIN KOMMENTAR nicht gefunden.", kSingleRule,
                   "Fehler: Datei: FEHLT.INI nicht gefunden.", kSingleRule,
                   Status("B.INI", 3, 1), "Zeile: neu=1 unter Abschnitt [S] angehangen.", kSingleRule}));
  EXPECT_EQ(dir.read("A.INI"), "[S]\nk=1\nneu=1\n");
  EXPECT_EQ(dir.read("B.INI"), "[S]\r\nk=1\r\nneu=1\r\n");
}

TEST(IniList, PathPartsGoBetweenPrefixAndSuffixWhole) {
  TempDir dir;
  // EXCEL_LONGNAM is EXCEL_LONGNAME_X cut to 13 characters. It is not in the list, so an edit
  // there would show that a name had been shortened.
  for (const char* d : {"word", "excel", "EXCEL_LONGNAM", "EXCEL_LONGNAME_X"}) {
    std::filesystem::create_directories(dir.path() / "apps" / d);
    dir.write(std::string("apps/") + d + "/win.ini", "[S]\n");
  }
  // The blanks after "word" must not reach the path, yet the log below shows the entry with them.
  dir.write("namen.lst", "word   \r\nEXCEL_LONGNAME_X\r\nexcel\r\n");
  const e2e::Result r = e2e::Run(dir, {"apps/@namen.lst@/win.ini", "ZA", "[S]", "a=1", "/L"});
  EXPECT_EQ(e2e::Lines(r.out),
            (Lines{"Schreibe Ausgaben in Datei: QUENDAL.LOG",
                   "Hole Teile des Dateipfads aus Liste: namen.lst ",
                   "Dateipfad Bestimmungsform: APPS/NAMEN.LST/WIN.INI", kDoubleRule,
                   Status("apps/word/win.ini", 2, 1), "Zeile: a=1 unter Abschnitt [S] angehangen.", kSingleRule,
                   Status("apps/EXCEL_LONGNAME_X/win.ini", 2, 1), "Zeile: a=1 unter Abschnitt [S] angehangen.",
                   kSingleRule,
                   Status("apps/excel/win.ini", 2, 1), "Zeile: a=1 unter Abschnitt [S] angehangen.",
                   kSingleRule}));
  EXPECT_EQ(dir.read("apps/word/win.ini"), "[S]\na=1\n");
  EXPECT_EQ(dir.read("apps/excel/win.ini"), "[S]\na=1\n");
  // The directory with the shortened name must stay as written.
  EXPECT_EQ(dir.read("apps/EXCEL_LONGNAM/win.ini"), "[S]\n");
  EXPECT_EQ(dir.read("apps/EXCEL_LONGNAME_X/win.ini"), "[S]\na=1\n");

  // The log names each entry as read, then the call line; the marks of the
  // announcement are gone.
  const Lines log = Records(dir.read("QUENDAL.LOG"));
  // The log repeats the arguments joined by single blanks, without the program's path.
  const std::string call = "apps/@namen.lst@/win.ini ZA [S] a=1 /L";
  const std::string added = "Zeile: a=1 unter Abschnitt [S] angehangen.";
  EXPECT_EQ(log, (Lines{"Logfile erstellt", "Hole Teile des Dateipfads aus Liste: namen.lst ",
                        "Dateipfad Bestimmungsform: APPS/NAMEN.LST/WIN.INI", kDoubleRule,
                        "Dateiname: word   ", call, added, kSingleRule,
                        "Dateiname: EXCEL_LONGNAME_X", call, added, kSingleRule,
                        "Dateiname: excel", call, added, kSingleRule}));
}

TEST(IniList, MissingListFileIsOneErrorAndNothingRuns) {
  struct Case {
    const char* argument;
    const char* message;
  } cases[] = {
      {"@fehlt.lst", "Fehler: Datei: FEHLT.LST nicht gefunden."},
      {"apps/@fehlt.lst@/win.ini", "Fehler: Datei: FEHLT.LST nicht gefunden."},
      // Three "@" are neither form: the whole argument is named.
      {"@A.INI@b@c", "Fehler: Datei: @A.INI@B@C nicht gefunden."},
  };
  // A.INI exists in each case, so an edit made despite the error would show. For the third
  // argument it also means that the error cannot come from a missing A.INI.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    TempDir dir;
    dir.write("A.INI", "[S]\n");
    const e2e::Result r = e2e::Run(dir, {c.argument, "ZA", "[S]", "a=1"});
    EXPECT_EQ(r.exitCode, 21);
    EXPECT_EQ(e2e::Lines(r.out), Lines{c.message});
    EXPECT_EQ(dir.read("A.INI"), "[S]\n");
  }
}

}  // namespace
