// ZX, ZXE, XX and the pseudo-commands through the real binary: the files
// written, the block file and its import into sh, the output lines, the
// time a delay takes, and exit code 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using namespace std::string_literals;
using e2e::TempDir;
using Lines = std::vector<std::string>;
using e2e::RunOn;
using e2e::Status;

// The macro has to expand to a string literal, because the path is built by literal concatenation.
// The tests put the result in single quotes inside shell text, so a source path containing a
// single quote would break those scripts.
const std::string kImport = QUENDAL_SOURCE_DIR "/scripts/quendal-env.sh";

// Runs `sh -c script` in dir with only PATH and the given variables; gives
// its standard output.
std::string RunSh(const TempDir& dir, const std::string& script, const std::map<std::string, std::string>& env) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  // The child gets this list instead of the test's own environment, so a variable set on the
  // developer's machine cannot change what the script prints.
  std::vector<std::string> envStrings = {"PATH=/usr/local/bin:/usr/bin:/bin"};
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  // The pointers are taken once envStrings is complete. A later push_back could reallocate the
  // strings and leave pointers here dangling.
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string sh = "/bin/sh", dashC = "-c", text = script;
  char* argv[] = {sh.data(), dashC.data(), text.data(), nullptr};
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  // Between fork and execve the child leaves with _exit, so it neither flushes copied stdio
  // buffers nor runs the test program's exit handlers. Codes 126 and 127 reach the parent's status
  // check and fail the test.
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  // The parent's copy of the write end must be closed before reading; while it stays open, read
  // never reports end of file and the loop hangs.
  close(out[1]);
  std::string got;
  char buf[4096];
  // The pipe is drained before waitpid. Waiting first could deadlock, as a child with more output
  // than the pipe holds blocks until somebody reads.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << got;
  return got;
}

TEST(Export, LinesToAFile) {
  TempDir dir;
  const std::string ini = "[Desktop]\r\nWallpaper=(None)\r\nTile=1\r\n\r\n[Win]\nWallpaperStyle=2\n";
  // "[?]" takes in both sections, and "WALL?" matches without regard to case: Wallpaper and
  // WallpaperStyle are exported, Tile is not. Each line keeps its own ending, so the target mixes
  // CR LF and LF.
  EXPECT_EQ(RunOn(dir, ini, {"ZX", "[?]", "WALL?", "@paper.txt"}),
            (Lines{Status(7, 2), "2 Zeilen (WALL?) unter Abschnitt [?] in Datei paper.txt exportiert."}));
  EXPECT_EQ(dir.read("paper.txt"), "Wallpaper=(None)\r\nWallpaperStyle=2\n");

  // Without an option an existing target is refused. /A then adds one line to the two already
  // there, which shows that the refused run changed nothing.
  EXPECT_EQ(RunOn(dir, ini, {"ZX", "[Win]", "WALL?", "@paper.txt"}),
            (Lines{Status(7, 2), "Fehler: Datei: paper.txt existiert bereits."}));
  EXPECT_EQ(RunOn(dir, ini, {"ZX", "[Win]", "WALL?", "@paper.txt", "/A"}),
            (Lines{Status(7, 2), "1 Zeilen (WALL?) unter Abschnitt [Win] in Datei paper.txt exportiert."}));
  EXPECT_EQ(dir.read("paper.txt"), "Wallpaper=(None)\r\nWallpaperStyle=2\nWallpaperStyle=2\n");

  // The escaped bytes are the UTF-8 form of the capital U umlaut, the overwrite option. No line
  // matches, yet the old target is emptied, so an error here does not mean that the file was kept.
  EXPECT_EQ(RunOn(dir, ini, {"ZX", "[Win]", "NONE?", "@paper.txt", "/\xC3\x9C"}),
            (Lines{Status(7, 2), "Fehler: Keine Zeilen (NONE?) unter Abschnitt [Win] gefunden."}));
  EXPECT_EQ(dir.read("paper.txt"), "");
  EXPECT_EQ(dir.read("TEST.INI"), ini);
}

TEST(Export, LinesToTheBlockFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  // "\" separates directories in the block file's name too.
  const std::map<std::string, std::string> env = {{"QUENDAL_ENV", "sub\\shell.env"}, {"QUENDAL_ENVSIZE", "64"}};
  // One usage line appears before each string is stored. The empty block uses 2 bytes;
  // "TEMP=C:\TMP" with its zero takes 12, and one closing zero makes 13, leaving 51 of 64. The
  // section matches in any case, spaces around "=" go, the name is upper-cased, and "nosep" does
  // not match "?=?".
  EXPECT_EQ(RunOn(dir, "[Env]\r\nTEMP = C:\\TMP\r\nlower=abc\r\nnosep\r\n", {"ZXE", "[env]", "?=?"}, env),
            (Lines{Status(5, 1), "Environment: Segment=0 Size=64 Used=2 Free=62",
                   "Environment: Segment=0 Size=64 Used=13 Free=51",
                   "2 Zeilen (?=?) unter Abschnitt [env] in Enviroment exportiert."}));
  // The s suffix keeps the embedded zero bytes; a plain literal converted to std::string would end
  // at the first one. The block holds 12 + 10 + 1 = 23 bytes, the Used figure of the next run.
  const std::string block = "TEMP=C:\\TMP\0LOWER=abc\0\0"s;
  EXPECT_EQ(dir.read("sub/shell.env"), block);

  // Too small for the longer value (4 + 8 - 6 more bytes with 3 free): the old one stays.
  std::map<std::string, std::string> small = env;
  // With 23 bytes used, 26 leaves 3 free. The value itself grows by just 2 bytes, from 6 to 8, so
  // the refusal rests on the additional 4 in the sum above.
  small["QUENDAL_ENVSIZE"] = "26";
  // The closing line still reports one exported line after the error, so its number is no proof
  // that a value was stored; the block file has to be compared.
  EXPECT_EQ(RunOn(dir, "[Env]\nTEMP=/var/tmp\n", {"ZXE", "[Env]", "TEMP=?"}, small),
            (Lines{Status(3, 1), "Environment: Segment=0 Size=26 Used=23 Free=3",
                   "Fehler: Kein Platz mehr im Enviroment !",
                   "1 Zeilen (TEMP=?) unter Abschnitt [Env] in Enviroment exportiert."}));
  EXPECT_EQ(dir.read("sub/shell.env"), block);

  // Without QUENDAL_ENV the file is QUENDAL.ENV here, 4,096 bytes large.
  EXPECT_EQ(RunOn(dir, "[Env]\nTEMP=/var/tmp\n", {"ZXE", "[Env]", "TEMP=?"}),
            (Lines{Status(3, 1), "Environment: Segment=0 Size=4096 Used=2 Free=4094",
                   "1 Zeilen (TEMP=?) unter Abschnitt [Env] in Enviroment exportiert."}));
  EXPECT_EQ(dir.read("QUENDAL.ENV"), "TEMP=/var/tmp\0\0"s);
  // The list names entries of the top directory, with "sub" standing for its contents. An extra
  // name here would mean that a run left a work file behind.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"QUENDAL.ENV", "TEST.INI", "sub"}));
}

TEST(Export, ImportIntoShRunsNothing) {
  TempDir dir;
  // A value with a line feed cannot come from an INI line; the file brings it.
  dir.write("shell.env", "NL=one\ntwo\n\0"s);
  // Each value would create its own PWNED file if the shell ran it, so a failure shows which form
  // got through. The last two names are not valid in sh and must be missing from the import.
  const std::string ini =
      "[Env]\n"
      "SUB=$(touch PWNED1)\n"
      "TICKS=`touch PWNED2`\n"
      "QUOTES=it's \"quoted\" '' \\' $HOME\n"
      "TAIL=a; touch PWNED3 \n"
      "BREAK=x'; touch PWNED4; echo '\n"
      "BAD-NAME=1\n"
      "9LIVES=1\n";
  const std::map<std::string, std::string> env = {{"QUENDAL_ENV", "shell.env"}};
  RunOn(dir, ini, {"ZXE", "[Env]", "?=?", "/Q+"}, env);

  // Values stand in single quotes, where sh expands nothing. A quote inside is written as '\'':
  // close, escaped quote, reopen, so it's becomes 'it'\''s'. NL comes first because it was in the
  // block before the export.
  EXPECT_EQ(RunSh(dir, "sh '" + kImport + "'", env),
            "export NL='one\ntwo\n'\n"
            "export SUB='$(touch PWNED1)'\n"
            "export TICKS='`touch PWNED2`'\n"
            "export QUOTES='it'\\''s \"quoted\" '\\'''\\'' \\'\\'' $HOME'\n"
            "export TAIL='a; touch PWNED3 '\n"
            "export BREAK='x'\\''; touch PWNED4; echo '\\'''\n");

  // The double quotes around the substitution stop word splitting before eval sees the text. The
  // inner sh prints SUB again, which proves that the variable is exported and not merely set in
  // the evaluating shell.
  const std::string shown = RunSh(dir,
                                  "eval \"$(sh '" + kImport + "')\" && "
                                  "printf '<%s>' \"$NL\" \"$SUB\" \"$TICKS\" \"$QUOTES\" \"$TAIL\" \"$BREAK\" && "
                                  "sh -c 'printf \"<%s>\" \"$SUB\"'",
                                  env);
  EXPECT_EQ(shown, "<one\ntwo\n><$(touch PWNED1)><`touch PWNED2`><it's \"quoted\" '' \\' $HOME><a; touch PWNED3 >"
                   "<x'; touch PWNED4; echo '><$(touch PWNED1)>");
  EXPECT_FALSE(dir.exists("PWNED1"));
  EXPECT_FALSE(dir.exists("PWNED2"));
  EXPECT_FALSE(dir.exists("PWNED3"));
  EXPECT_FALSE(dir.exists("PWNED4"));

  // No block file: nothing to import.
  EXPECT_EQ(RunSh(dir, "sh '" + kImport + "'", {{"QUENDAL_ENV", "missing.env"}}), "");
}

TEST(Cleanup, BlankLinesLeaveTheSections) {
  TempDir dir;
  const std::string bom = "\xEF\xBB\xBF";
  // The three blank lines before [B], one of them holding two spaces, shrink to a single empty
  // one. The tab line inside [B] stays, and y=2 gains a line ending and an empty line after it.
  // The byte order mark neither hides the first section nor gets lost.
  EXPECT_EQ(RunOn(dir, bom + "[A]\r\nx=1\r\n\r\n  \r\n\r\n[B]\r\n\t\r\ny=2", {"XX"}),
            (Lines{Status(8, 2), "Unn\xC3\xB6tige Leerzeilen wurden aus Datei TEST.INI entfernt."}));
  EXPECT_EQ(dir.read("TEST.INI"), bom + "[A]\r\nx=1\r\n\r\n[B]\r\n\t\r\ny=2\r\n\r\n");

  // With no section in the file the command reports an error and leaves the repeated empty lines
  // alone.
  EXPECT_EQ(RunOn(dir, "x=1\n\n\ny=2\n", {"XX"}),
            (Lines{Status(5, 0), "Fehler: Datei: TEST.INI hat keine Abschnitte"}));
  EXPECT_EQ(dir.read("TEST.INI"), "x=1\n\n\ny=2\n");
}

TEST(Pseudo, EchoOnTheCallLine) {
  TempDir dir;
  const e2e::Result r = e2e::Run(dir, {"/ECHO=Hallo", "Welt"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(e2e::Lines(r.out), Lines{"Hallo Welt" + std::string(18, ' ')});
  EXPECT_EQ(dir.list(), std::vector<std::string>{});
}

TEST(Pseudo, DelayWaitsSecondsOrForAKey) {
  TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  e2e::Result r = e2e::Run(dir, {"/DELAY=1"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exitCode, 0);
  // Only a lower bound is tested, with 50 ms of tolerance; a busy machine may take longer without
  // being wrong.
  EXPECT_GE(seconds, 0.95);
  EXPECT_EQ(e2e::Lines(r.out), Lines{}) << "the dots are no text of plain output";

  // Standard input is no terminal: its end counts as a key.
  r = e2e::Run(dir, {"/delay=0"});
  EXPECT_EQ(r.exitCode, 0);
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // "c" of "cken" would become part of \xBC.
  EXPECT_EQ(e2e::Lines(r.out), Lines{"Bitte beliebige Taste dr\xC3\xBC" "cken."});
}

TEST(Pseudo, ShellAndBeepInAControlFile) {
  TempDir dir;
  // The command is token 1 after its "=": quotes keep its words together.
  dir.write("job.txt", "\"/SHELL=echo ran > ran.txt\"\n/shell=\"exit 3\"\n/BEEP 880,150\n");
  const auto start = std::chrono::steady_clock::now();
  const e2e::Result r = e2e::Run(dir, {"/Bjob.txt"}, {{"COMSPEC", "/bin/sh"}});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The second shell command fails with 3, which shows in its message, while the run reports 71.
  // The later /BEEP succeeds and does not reset the code.
  EXPECT_EQ(r.exitCode, 71);
  std::string rule;
  for (int i = 0; i < 79; ++i) rule += "\xE2\x94\x80";
  std::string doubleRule;
  for (int i = 0; i < 79; ++i) doubleRule += "\xE2\x95\x90";
  // Every job line closes with a rule, after its error if there is one. /BEEP adds no text of its
  // own, hence two rules in a row at the end.
  EXPECT_EQ(e2e::Lines(r.out),
            (Lines{"Bearbeite Batchfile JOB.TXT ", doubleRule,
                   "DOS-Shell (/bin/sh) Aufruf mit Parameter: echo ran > ran.txt", rule,
                   "DOS-Shell (/bin/sh) Aufruf mit Parameter: exit 3",
                   "Fehler: Bei Ausf\xC3\xBChrung COMMAND.COM /Cexit 3 (3)", rule, rule}));
  EXPECT_EQ(dir.read("ran.txt"), "ran\n");
  EXPECT_GE(seconds, 0.14) << "the tone's duration is waited";
}

// "@-": the data of AX and ZX on standard output, the block of AB and BA from
// standard input; the screen then goes to standard error, so standard output
// holds nothing but the data, and no file named "-" appears.
TEST(Export, StandardStreamsCarryTheData) {
  const std::string ini = "[core]\nport=8080\nhost=x\n\n[web]\nroot=/srv\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string after;   // the INI file after the run
    int exitCode = 0;
    std::string shown;   // a line of the screen, on standard error
  };
  const std::vector<Case> cases = {
      {"ZX reads a value", {"app.ini", "ZX", "[core]", "port=?", "@-"}, "", "port=8080\n", ini, 0,
       "1 Zeilen (port=?) unter Abschnitt [core] in Datei - exportiert."},
      {"AX writes sections", {"app.ini", "AX", "[?]", "@-"}, "", ini, ini, 0,
       "Abschnitt: [WEB] in Datei: - geschrieben."},
      {"AB takes the block", {"app.ini", "AB", "[core]", "@-"}, "\xEF\xBB\xBFtimeout=5\r\nretry=2", "",
       "[core]\nport=8080\nhost=x\n\ntimeout=5\nretry=2\n[web]\nroot=/srv\n", 0,
       "Abschnitt: [CORE] um Datei: - erweitert."},
      {"BA takes the block", {"app.ini", "BA", "@-"}, "[new]\nk=1\n", "", ini + "[new]\nk=1\n", 0,
       "Datei: - angehangen."},
      {"a control-file line", {"/Bjob.txt"}, "", "host=x\n", ini, 0, "Bearbeite Batchfile JOB.TXT "},
      {"an error leaves standard output empty", {"app.ini", "ZX", "[db]", "port=?", "@-"}, "", "", ini, 41,
       "Fehler: Abschnitt: [db] ist nicht vorhanden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh directory, so the INI file and a possible file named "-" cannot carry
    // over from the case before.
    TempDir dir;
    dir.write("app.ini", ini);
    dir.write("job.txt", "app.ini ZX [core] host=? @-\n");
    const e2e::Result r = e2e::Run(dir, c.args, {}, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
    // The line feeds on both sides demand a whole line, so a longer message that merely contains
    // the text does not pass.
    EXPECT_NE(r.err.find("\n" + c.shown + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("*** Programm Ende ***"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("app.ini"), c.after);
    EXPECT_FALSE(dir.exists("-"));
  }
}

}  // namespace
