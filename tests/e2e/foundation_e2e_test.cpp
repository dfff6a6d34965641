// The start of every run: banner, syntax, option notices, the message routes,
// the log and error files, the run summary and the exit codes.
#include <gtest/gtest.h>

#include <regex>

#include "e2e/harness.h"

namespace {

using e2e::Lines;
using e2e::TempDir;

// The three texts are compared byte for byte, so their spelling is part of the expected output.
// The help text has a similar syntax line with other wording, which is checked separately.
const std::string kSyntax1 = "Syntax: QUENDAL [@] INI-Datei [Kommando] [Paramter1]..[Paramter3] [Optionen]";
const std::string kSyntax2 = "        QUENDAL ? zeigt weitere Informationen an.";
const std::string kSyntax3 = "        Im Viewer (VI, V2): / oder F7 sucht, n oder F3 sucht weiter.";
// Date, time and two spaces make 10 + 1 + 8 + 1 = 20 characters, which is why the tests read a
// record's text with substr(20).
const std::regex kLogLine(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d .*)");

// Lines drops the first two lines, which in program output are the banner and an empty line. Log
// files have neither, so two dummy lines are put in front to keep their first records.
std::vector<std::string> FileLines(const std::string& bytes) { return Lines("x\n\n" + bytes); }

bool IsCleanText(const std::string& s) {
  // The loop variable has to be unsigned: as signed char, the bytes of UTF-8 umlauts would be
  // negative and count as control characters. Tab and carriage return fail this check too.
  for (unsigned char c : s)
    if ((c < 32 && c != '\n') || c == 127) return false;
  return true;
}

TEST(Foundation, NoWordsShowsBannerAndSyntax) {
  TempDir dir;
  auto r = e2e::Run(dir, {});
  EXPECT_EQ(r.exitCode, 50);
  std::vector<std::string> all;
  // Two dummy lines take the place of the ones Lines drops, so the banner and the empty line after
  // it remain in the result.
  for (auto& l : Lines("a\nb\n" + r.out)) all.push_back(l);
  ASSERT_EQ(all.size(), 5u) << r.out;
  EXPECT_NE(all[0].find("Quendal"), std::string::npos);
  EXPECT_NE(all[0].find("1.44"), std::string::npos);
  EXPECT_EQ(all[1], "");
  EXPECT_EQ(all[2], kSyntax1);
  EXPECT_EQ(all[3], kSyntax2);
  EXPECT_EQ(all[4], kSyntax3);
  EXPECT_TRUE(IsCleanText(r.out));
  EXPECT_TRUE(dir.list().empty());
}

TEST(Foundation, MissingTempDirectoryAbortsTheRun) {
  TempDir dir;
  dir.write("W.INI", "[A]\n");
  // /L is given to show the order of events: the run ends over the missing directory before any
  // log file is created.
  auto r = e2e::Run(dir, {"W.INI", "ZA", "[A]", "x=1", "/L"}, {{"TEMP", dir.file("gibtsnicht")}});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "Warnung: TEMP-Verzeichnis " + dir.file("gibtsnicht") + " ist nicht vorhanden !",
                              "",
                              "*** Programm Abbruch ***",
                          }));
  EXPECT_EQ(dir.list(), std::vector<std::string>{"W.INI"});   // no log, no work file
  EXPECT_EQ(dir.read("W.INI"), "[A]\n");
}

TEST(Foundation, UnknownCommandShowsTwoErrorLinesAndTheSummary) {
  TempDir dir;
  auto r = e2e::Run(dir, {"TEST.INI", "QQ", "[A]"});
  // TEST.INI does not exist either, but the code and messages concern the command. An unknown
  // command is thus reported ahead of a missing file, which would give 12.
  EXPECT_EQ(r.exitCode, 99);
  auto lines = e2e::Lines(r.out);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Fehler: Orginal Aufrufparameter : TEST.INI QQ [A]",
                       "Fehler: Kein g\xC3\xBCltiges Kommando angegeben \"QQ\"",
                   }));
  EXPECT_NE(r.out.find("\nLaufzeit: "), std::string::npos);
  // The closing text has 21 characters and a line feed on each side, 23 in all, so this also
  // proves that nothing follows it.
  EXPECT_EQ(r.out.substr(r.out.size() - 23), "\n*** Programm Ende ***\n");
  EXPECT_TRUE(IsCleanText(r.out)) << "plain output must carry no bell or escape";
  EXPECT_TRUE(dir.list().empty());
}

TEST(Foundation, QuietSendsErrorsToTheErrorFile) {
  TempDir dir;
  auto r = e2e::Run(dir, {"TEST.INI", "QQ", "/Q"});
  EXPECT_EQ(r.exitCode, 99);
  auto lines = Lines(r.out);
  ASSERT_GE(lines.size(), 2u);
  // Under /Q the screen shows one notice in place of the errors, and the error lines go to the
  // file with a time stamp.
  EXPECT_EQ(lines[0], "Achtung: Es sind Fehler aufgetreten, siehe Details in Datei : QUENDAL.ERR ");
  EXPECT_EQ(lines[1], "");
  EXPECT_NE(r.out.find("*** Programm Ende ***"), std::string::npos);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"QUENDAL.ERR"});
  auto err = dir.read("QUENDAL.ERR");
  std::vector<std::string> records;
  for (auto& l : FileLines(err)) {
    EXPECT_TRUE(std::regex_match(l, kLogLine)) << l;
    records.push_back(l.substr(20));
  }
  EXPECT_EQ(records, (std::vector<std::string>{
                         "Logfile erstellt",
                         "Fehler: Orginal Aufrufparameter : TEST.INI QQ /Q",
                         "Fehler: Kein g\xC3\xBCltiges Kommando angegeben \"QQ\"",
                     }));

  // A second run appends without a new "Logfile erstellt".
  e2e::Run(dir, {"TEST.INI", "QQ", "/Q"});
  auto again = FileLines(dir.read("QUENDAL.ERR"));
  // The first run leaves three records and the second adds its two error lines. A repeated
  // creation record would make six.
  EXPECT_EQ(again.size(), 5u);
}

TEST(Foundation, QuietPlusHidesTheSummaryButNotErrors) {
  TempDir dir;
  auto r = e2e::Run(dir, {"TEST.INI", "QQ", "/Q+"});
  EXPECT_EQ(r.exitCode, 99);
  EXPECT_EQ(Lines(r.out).size(), 2u);
  EXPECT_EQ(r.out.find("Laufzeit"), std::string::npos);
  EXPECT_EQ(r.out.find("Programm Ende"), std::string::npos);
  // Unlike /Q, /Q+ leaves the errors on the screen, so no error file appears.
  EXPECT_TRUE(dir.list().empty());
}

TEST(Foundation, LogOptionOpensTheLog) {
  TempDir dir;
  dir.write("W.INI", "[A]\n");
  auto r = e2e::Run(dir, {"W.INI", "QQ", "/L"});
  auto lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Schreibe Ausgaben in Datei: QUENDAL.LOG");
  auto log = FileLines(dir.read("QUENDAL.LOG"));
  ASSERT_GE(log.size(), 3u);
  EXPECT_TRUE(std::regex_match(log[0], kLogLine));
  EXPECT_EQ(log[0].substr(20), "Logfile erstellt");
  EXPECT_EQ(log[1].substr(20), "Fehler: Orginal Aufrufparameter : W.INI QQ /L");

  // Text directly after /L becomes the file name. /Q is added to show that an open log takes over
  // the role of the error file.
  auto named = e2e::Run(dir, {"W.INI", "QQ", "/Lsub.log", "/Q"});
  EXPECT_EQ(Lines(named.out)[0], "Schreibe Ausgaben in Datei: sub.log");
  EXPECT_TRUE(dir.exists("sub.log"));
  EXPECT_FALSE(dir.exists("QUENDAL.ERR"));   // with a log, errors go there
}

TEST(Foundation, SecondLogOptionIsALibraryError) {
  TempDir dir;
  auto r = e2e::Run(dir, {"W.INI", "QQ", "/L", "/Lb.log"});
  EXPECT_EQ(r.exitCode, 1);
  // The split keeps the two letters f out of the hex escape, which would otherwise swallow them as
  // digits.
  EXPECT_NE(r.out.find("ERROR in Unit xLog : xOpenLog: Logdatei ist bereits ge\xC3\xB6" "ffnet !\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Programm Ende"), std::string::npos);
  auto log = FileLines(dir.read("QUENDAL.LOG"));
  // The first /L had already opened the log, so the failure is recorded there. No record of the
  // call line follows, because the run ends before the command is looked at.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].substr(20), "XError aus Unit xLog : xOpenLog: Logdatei ist bereits ge\xC3\xB6" "ffnet !");
}

TEST(Foundation, FailedLogWriteKeepsTheLinesWrittenBefore) {
  // The log may never be truncated: a write that fails at the file-size limit
  // ends the run, and every line that got in before it stays.
  TempDir dir;
  // 128 blocks of 512 bytes make 65,536; the old content is 65,435 characters and a line feed,
  // which leaves 100. After the first record of 66 bytes 34 remain, too few for the second.
  const std::string old = std::string(64 * 1024 - 101, 'o') + "\n";   // 100 bytes of room
  dir.write("QUENDAL.LOG", old);
  // The shell limits the size of the files the program writes (512-byte blocks)
  // and ignores the signal for it, so the write fails with an error.
  auto r = e2e::RunProgram(dir, {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 128; exec \"$0\" \"$@\"",
                                 e2e::Binary(), "W.INI", "QQ", "/L"});
  EXPECT_EQ(r.exitCode, 101) << r.out << r.err;
  const std::string log = dir.read("QUENDAL.LOG");
  ASSERT_EQ(log.compare(0, old.size(), old), 0) << "old lines changed";
  // The first error record (66 bytes) fits, the second does not.
  const std::vector<std::string> added = FileLines(log.substr(old.size()));
  // Exactly one added line also means that no fragment of the second record is left behind. There
  // is no creation record, as the file existed before.
  ASSERT_EQ(added.size(), 1u) << log.substr(old.size());
  EXPECT_EQ(added[0].substr(20), "Fehler: Orginal Aufrufparameter : W.INI QQ /L");
}

TEST(Foundation, MissingIniFileIsReportedUpperCased) {
  TempDir dir;
  auto r = e2e::Run(dir, {"fehlt.ini", "ZA", "[A]", "x=1"});
  EXPECT_EQ(r.exitCode, 12);
  EXPECT_EQ(Lines(r.out), std::vector<std::string>{"Fehler: Datei: FEHLT.INI nicht gefunden."});
}

TEST(Foundation, FreeSpaceCheckAndItsOverride) {
  TempDir dir;
  dir.write("W.INI", "[A]\n");
  // A free-space figure cannot be faked from outside; NOSPACECHK must let the command run.
  auto r = e2e::Run(dir, {"W.INI", "ZL", "[B]", "x"}, {{"NOSPACECHK", "true"}});
  auto lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  // The lower-case "true" is accepted just as "TRUE" is in other tests.
  EXPECT_EQ(lines[0].rfind("Bearbeite Datei: W.INI mit 2 Zeilen und 1 Abschnitten", 0), 0u) << r.out;
}

TEST(Foundation, ReadOnlyIniFileIsRefused) {
  TempDir dir;
  dir.write("W.INI", "[A]\n");
  // Replaces the whole mode with 0400. Root could still write such a file, so when the tests run
  // as root the message depends on the program examining the mode.
  std::filesystem::permissions(dir.file("W.INI"), std::filesystem::perms::owner_read);
  auto r = e2e::Run(dir, {"W.INI", "VI"});
  EXPECT_EQ(Lines(r.out), std::vector<std::string>{"Fehler: Datei: W.INI ist Schreibgesch\xC3\xBCtzt."});
}

TEST(Foundation, HelpWithoutATerminalPrintsTheHelpText) {
  TempDir dir;
  auto r = e2e::Run(dir, {"/?"});
  // Asking for help gives 51, while a call without words, which prints the short syntax, gives 50.
  EXPECT_EQ(r.exitCode, 51);
  EXPECT_EQ(r.out.find('~'), std::string::npos);
  EXPECT_NE(r.out.find("Syntax: QUENDAL [@]INI-Datei [Kommando] [Paramter1]..[Paramter9] [Optionen]\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("Kommandos: AA = Abschnitt anh\xC3\xA4ngen Parameter: Abschnitt\n"), std::string::npos);
  EXPECT_NE(r.out.find("oder kontaktieren Sie:\n"), std::string::npos);
  EXPECT_TRUE(IsCleanText(r.out));
}

}  // namespace
