// Batch mode through the real binary: control-file lines as calls of their
// own, the options of a line against those of the call line, environment
// references, the pseudo-command lines, and /Q in plain output.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

const std::string kBatchHead = "Bearbeite Batchfile CTRL.TXT ";

std::string Added(const std::string& line) { return "Zeile: " + line + " unter Abschnitt [S] angehangen."; }

// Writes ctrl.txt and runs it with /B and the further call words.
e2e::Result RunBatch(const TempDir& dir, const std::string& control, std::vector<std::string> args = {},
                     const std::map<std::string, std::string>& env = {}) {
  dir.write("ctrl.txt", control);
  args.insert(args.begin(), "/Bctrl.txt");
  e2e::Result r = e2e::Run(dir, args, env);
  // Ties the exit status to the screen in both directions: non-zero exactly when an error is
  // shown. EXPECT is needed because ASSERT macros work only in functions that return void.
  EXPECT_EQ(r.exitCode != 0, e2e::ShowsError(r.out)) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  return r;
}

TEST(Batch, CommandLinesRunAndCommentAndBlankLinesAreSkipped) {
  TempDir dir;
  dir.write("A.INI", "[S]\nk=1\n");
  // The last line has no line end.
  const auto r = RunBatch(dir, "; Kommentar\r\n\r\n   \r\nA.INI ZA [S] x=1\r\nA.INI ZL [S] k=1");
  // The three skipped lines leave no trace, not even a single rule. The second status counts 4
  // lines because it already sees the x=1 added by the first command.
  EXPECT_EQ(e2e::Lines(r.out),
            (Lines{kBatchHead, kDoubleRule,
                   Status("A.INI", 3, 1), Added("x=1"), kSingleRule,
                   Status("A.INI", 4, 1), "Zeile: k=1 unter Abschnitt [S] gel\xC3\xB6scht.", kSingleRule}));
  EXPECT_EQ(dir.read("A.INI"), "[S]\nx=1\n");
}

TEST(Batch, OptionsInALineHoldForThatLineExceptThoseThatStayOn) {
  TempDir dir;
  dir.write("A.INI", "[S]\nk=1\nj=2\n");
  const auto r = RunBatch(dir,
                          "A.INI ZA [S] k=1 /D\n"        // moves k=1
                          "A.INI ZA [S] j=2\n"           // /D is over: j=2 twice
                          "A.INI ZA [S] top=1 /O\n"
                          "A.INI ZA [S] top=2\n"         // /O stays on
                          "A.INI ZL [X] q /F+\n"         // forced: a missing section is no error
                          "A.INI ZL [X] q\n"
                          "NOFILE.INI ZL [S] q /F+\n"
                          "NOFILE.INI ZL [S] q\n",
                          {"/L"});
  // The counts trace the options: the move of k=1 keeps 4 lines, the second j=2 makes 5, and the
  // two top lines make 6 and 7. Under /F+ the missing section gives no message, but a missing file
  // still gives a warning.
  EXPECT_EQ(e2e::Lines(r.out),
            (Lines{"Schreibe Ausgaben in Datei: QUENDAL.LOG", kBatchHead, kDoubleRule,
                   Status("A.INI", 4, 1), Added("k=1"), kSingleRule,
                   Status("A.INI", 4, 1), Added("j=2"), kSingleRule,
                   Status("A.INI", 5, 1), Added("top=1"), kSingleRule,
                   Status("A.INI", 6, 1), Added("top=2"), kSingleRule,
                   Status("A.INI", 7, 1), kSingleRule,
                   Status("A.INI", 7, 1), "Fehler: Abschnitt: [X] ist nicht vorhanden.", kSingleRule,
                   "Warnung: Datei: NOFILE.INI nicht gefunden.", kSingleRule,
                   "Fehler: Datei: NOFILE.INI nicht gefunden.", kSingleRule}));
  // top=2 stands above top=1 because /O still held for the line that added it.
  EXPECT_EQ(dir.read("A.INI"), "[S]\ntop=2\ntop=1\nj=2\nk=1\nj=2\n");
  const Lines log = Records(dir.read("QUENDAL.LOG"));
  // Guards the step back of 8 from the end, which would be undefined on a shorter log.
  ASSERT_GE(log.size(), 8u);
  const Lines tail(log.end() - 8, log.end());
  // Each of the last two calls leaves four records: the batch line, the call, the message and the
  // rule.
  EXPECT_EQ(tail, (Lines{"Batchzeile: NOFILE.INI ZL [S] q /F+", "NOFILE.INI ZL [S] q /F+",
                         "Warnung: Datei: NOFILE.INI nicht gefunden.", kSingleRule,
                         "Batchzeile: NOFILE.INI ZL [S] q", "NOFILE.INI ZL [S] q",
                         "Fehler: Datei: NOFILE.INI nicht gefunden.", kSingleRule}));
}

TEST(Batch, DuplicateCheckAndForceOfTheCallLineHoldForEveryLine) {
  TempDir dir;
  dir.write("A.INI", "[S]\nj=2\nk=1\n");
  const auto r = RunBatch(dir,
                          "A.INI ZA [S] j=2\n"
                          "A.INI ZL [X] q\n"
                          "A.INI ZL [X] q /F-\n"
                          "A.INI ZL [X] q\n"
                          "A.INI ZA [S] k=1\n",
                          {"/D", "/F"});
  // The count stays at 4 because /D moves a line instead of adding a second one. Only the line
  // with /F- shows a warning; the same command after it is silent again, so the /F of the call
  // line is back in force.
  EXPECT_EQ(e2e::Lines(r.out),
            (Lines{kBatchHead, kDoubleRule,
                   Status("A.INI", 4, 1), Added("j=2"), kSingleRule,
                   Status("A.INI", 4, 1), kSingleRule,
                   Status("A.INI", 4, 1), "Warnung: Abschnitt: [X] ist nicht vorhanden.", kSingleRule,
                   Status("A.INI", 4, 1), kSingleRule,
                   Status("A.INI", 4, 1), Added("k=1"), kSingleRule}));
  // Two moves restore the starting order: j=2 goes below k=1, then k=1 below j=2. Without /D the
  // section would hold four lines.
  EXPECT_EQ(dir.read("A.INI"), "[S]\nj=2\nk=1\n");
}

TEST(Batch, EnvironmentReferencesAreReplacedInTheWholeLine) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "sub");
  dir.write("sub/A.INI", "[S]\n");
  const auto r = RunBatch(dir, "%QDIR%/A.INI ZA [S] k=%QVAL%\n%NIXDA%/A.INI ZA [S] k=%QVAL%\n", {"/L"},
                          {{"QDIR", "sub"}, {"QVAL", "42"}});
  EXPECT_EQ(e2e::Lines(r.out),
            (Lines{"Schreibe Ausgaben in Datei: QUENDAL.LOG", kBatchHead, kDoubleRule,
                   Status("sub/A.INI", 2, 1), Added("k=42"), kSingleRule,
                   // A missing variable leaves the whole line as it was (the
                   // screen takes its "%" for highlight marks).
                   "Warnung: Enviroment Variable NIXDA nicht gefunden !",
                   "Fehler: Datei: NIXDA/A.INI nicht gefunden.", kSingleRule}));
  EXPECT_EQ(dir.read("sub/A.INI"), "[S]\nk=42\n");
  const Lines log = Records(dir.read("QUENDAL.LOG"));
  // The warning precedes its batch line, so references are replaced before the line is recorded.
  // The log keeps the percent signs in the batch line and the call, but not in the error text.
  EXPECT_EQ(Lines(log.begin() + 3, log.end()),
            (Lines{"Batchzeile: sub/A.INI ZA [S] k=42", "sub/A.INI ZA [S] k=42", Added("k=42"), kSingleRule,
                   "Warnung: Enviroment Variable NIXDA nicht gefunden !",
                   "Batchzeile: %NIXDA%/A.INI ZA [S] k=%QVAL%", "%NIXDA%/A.INI ZA [S] k=%QVAL%",
                   "Fehler: Datei: NIXDA/A.INI nicht gefunden.", kSingleRule}));
}

TEST(Batch, LineStartingWithABlankHasAnEmptyIniName) {
  TempDir dir;
  dir.write("A.INI", "[S]\n");
  const auto r = RunBatch(dir, " A.INI ZA [S] z=1\n");
  // With the name empty, A.INI moves into the place of the command and is rejected there. The two
  // blanks after "Datei:" enclose the empty name.
  EXPECT_EQ(e2e::Lines(r.out),
            (Lines{kBatchHead, kDoubleRule, "Fehler: Orginal Aufrufparameter :  A.INI ZA [S] z=1",
                   "Fehler: Kein g\xC3\xBCltiges Kommando angegeben \"A.INI\"", "Fehler: Datei:  nicht gefunden.",
                   kSingleRule}));
  EXPECT_EQ(dir.read("A.INI"), "[S]\n");
}

TEST(Batch, MissingControlFileIsOneError) {
  TempDir dir;
  // Calls e2e::Run directly because RunBatch would write a control file. No batch header or rule
  // may appear, only the error.
  const e2e::Result r = e2e::Run(dir, {"/Bfehlt.txt"});
  EXPECT_EQ(r.exitCode, 21);
  EXPECT_EQ(e2e::Lines(r.out), Lines{"Fehler: Datei: FEHLT.TXT nicht gefunden."});
}

TEST(Batch, EchoAndShellLines) {
  TempDir dir;
  dir.write("A.INI", "[S]\n");
  const auto r = RunBatch(dir, "/ECHO=Hallo Welt\n/SHELL=\"echo hi > made.txt\"\nA.INI ZA [S] k=1\n", {"/L"});
  const Lines lines = e2e::Lines(r.out);
  ASSERT_EQ(lines.size(), 10u) << r.out;
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5),
            (Lines{"Schreibe Ausgaben in Datei: QUENDAL.LOG", kBatchHead, kDoubleRule,
                   "Hallo Welt" + std::string(18, ' '), kSingleRule}));
  // Only the start and the end of this line are checked; the text between the parentheses is left
  // open. rfind with position 0 tests for a prefix.
  EXPECT_EQ(lines[5].rfind("DOS-Shell (", 0), 0u) << lines[5];
  EXPECT_NE(lines[5].find(") Aufruf mit Parameter: echo hi > made.txt"), std::string::npos) << lines[5];
  EXPECT_EQ(Lines(lines.begin() + 6, lines.end()),
            (Lines{kSingleRule, Status("A.INI", 2, 1), Added("k=1"), kSingleRule}));
  // The redirection took effect, so the quoted text reached a shell as a command without its outer
  // quotes.
  EXPECT_EQ(dir.read("made.txt"), "hi\n");
  EXPECT_EQ(dir.read("A.INI"), "[S]\nk=1\n");

  // The shell line is neither a batch line nor a call line of the log.
  Lines batchLines;
  for (const std::string& record : Records(dir.read("QUENDAL.LOG")))
    if (record.rfind("Batchzeile: ", 0) == 0) batchLines.push_back(record);
  // /ECHO is recorded as a batch line although it names no INI file.
  EXPECT_EQ(batchLines, (Lines{"Batchzeile: /ECHO=Hallo Welt", "Batchzeile: A.INI ZA [S] k=1"}));
}

TEST(Batch, QuietDrawsNoBarInPlainOutputAndRecordsErrors) {
  TempDir dir;
  dir.write("A.INI", "[S]\n");
  // The failing line comes first, so its error opens the error file. Its own batch line was due
  // before that and is missing there, while the later A.INI line is recorded in full.
  const auto r = RunBatch(dir, "FEHLT.INI ZA [S] k=1\n;\nA.INI ZA [S] k=1\n", {"/Q"});
  EXPECT_EQ(e2e::Lines(r.out),
            (Lines{"Achtung: Es sind Fehler aufgetreten, siehe Details in Datei : QUENDAL.ERR ", ""}));
  EXPECT_EQ(r.out.find("\xE2\x96\x91"), std::string::npos);   // no empty bar
  EXPECT_EQ(r.out.find("\xE2\x96\x93"), std::string::npos);   // no filled part
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  // The error in the first line does not stop the batch.
  EXPECT_EQ(dir.read("A.INI"), "[S]\nk=1\n");
  // Once the error file is open it takes every later record.
  EXPECT_EQ(Records(dir.read("QUENDAL.ERR")),
            (Lines{"Logfile erstellt", "Fehler: Datei: FEHLT.INI nicht gefunden.", kSingleRule,
                   "Batchzeile: A.INI ZA [S] k=1", "A.INI ZA [S] k=1", Added("k=1"), kSingleRule}));
}

}  // namespace
