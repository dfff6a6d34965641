// The exit status a calling script sees: the number of the last error shown
// as an error, 0 without one, and the fixed codes of the ends that leave the
// run early.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::TempDir;

const std::string kIni = "[A]\nx=1\n\n[B]\ny=2\n";

struct Case {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  // A text the output must hold, so that the case reaches the path it names.
  std::string shows;
  std::map<std::string, std::string> files = {};
  std::map<std::string, std::string> env = {};
};

TEST(ExitStatus, LastErrorShownIsTheExitCode) {
  const std::vector<Case> cases = {
      {"success", {"T.INI", "ZA", "[A]", "k=1"}, 0, "angehangen."},
      {"read-only file", {"RO.INI", "ZA", "[A]", "k=1"}, 11, "ist Schreibgesch"},
      {"missing INI file", {"FEHLT.INI", "ZA", "[A]", "k=1"}, 12, "Datei: FEHLT.INI nicht gefunden."},
      {"file parameter without @", {"T.INI", "AX", "[A]", "out.txt"}, 20, "Keine Dateizuweisung"},
      {"missing block file", {"T.INI", "BA", "@fehlt.txt"}, 21, "Datei: FEHLT.TXT nicht gefunden."},
      {"export target exists", {"T.INI", "ZX", "[A]", "?", "@T.INI"}, 22, "existiert bereits."},
      {"viewer without sections", {"NONE.INI", "V2"}, 31, "sind keine Abschnitte vorhanden."},
      {"section present", {"T.INI", "AA", "[b]"}, 40, "ist bereits vorhanden."},
      {"section missing", {"T.INI", "ZA", "[C]", "k=1"}, 41, "ist nicht vorhanden."},
      {"line not found", {"T.INI", "ZL", "[A]", "q=?"}, 42, "nicht gefunden."},
      {"ZX without a fitting line", {"T.INI", "ZX", "[A]", "q=?", "@out.txt"}, 42, "Keine Zeilen (q=?)"},
      {"ZXE without a fitting line", {"T.INI", "ZXE", "[A]", "q=?"}, 42, "Keine Zeilen (q=?)"},
      {"ZW on a missing section", {"T.INI", "ZW", "[C]", "k=", "1"}, 41, "Abschnitt: [C] ist nicht vorhanden."},
      {"ZWX on a missing section", {"T.INI", "ZWX", "[C]", "?", "x", "q"}, 41, "Abschnitt: [C] ist nicht vorhanden."},
      {"ZWN on a missing section", {"T.INI", "ZWN", "[C]", "?", "x", "q"}, 41, "Abschnitt: [C] ist nicht vorhanden."},
      {"ZWN on a missing section under /F", {"T.INI", "ZWN", "[C]", "?", "x", "q", "/F"}, 0,
       "\nAbschnitt: [C] ist nicht vorhanden."},
      {"section not unique", {"T.INI", "ZA", "[?]", "k=1"}, 43, "eindeutig"},
      {"no real header", {"T.INI", "AA", "Neu"}, 44, "Abschnittsname ung"},
      {"unknown command", {"T.INI", "QQ"}, 99, "Kein g"},
      {"the last error wins", {"T.INI", "AK", "[C]", "[B]"}, 41, "ist nicht vorhanden."},
      {"/F makes it information", {"T.INI", "ZL", "[A]", "q=?", "/F"}, 0, "nicht gefunden."},
      {"/Q hides the line, not the status", {"T.INI", "ZA", "[C]", "k=1", "/Q"}, 41, "QUENDAL.ERR"},
      {"/T drops the bell, not the status", {"T.INI", "ZA", "[C]", "k=1", "/T"}, 41, "ist nicht vorhanden."},
      {"batch keeps an earlier error",
       {"/Bctrl.txt"}, 41, "ist nicht vorhanden.",
       {{"ctrl.txt", "T.INI ZA [C] k=1\nT.INI ZA [A] k=2\nT.INI ZL [A] q=? /F+\n"}}},
      {"batch /F+ warnings do not count",
       {"/Bctrl.txt"}, 0, "Warnung: Abschnitt: [C] ist nicht vorhanden.",
       {{"ctrl.txt", "T.INI ZA [A] k=2\nT.INI AL [C] /F-\n"}}},
      {"batch without a command interpreter",
       {"/Bctrl.txt"}, 70, "COMMAND.COM nicht gefunden.",
       {{"ctrl.txt", "/SHELL=true\n"}}, {{"PATH", "/nonexistent"}, {"COMSPEC", ""}}},
      {"batch command interpreter fails",
       {"/Bctrl.txt"}, 71, "Bei Ausf", {{"ctrl.txt", "/SHELL=\"exit 3\"\n"}}, {{"COMSPEC", "/bin/sh"}}},
      {"list with a missing entry",
       {"@list.txt", "ZA", "[A]", "k=1"}, 12, "Datei: FEHLT.INI nicht gefunden.",
       {{"list.txt", "FEHLT.INI\nT.INI\n"}}},
      {"missing list", {"@fehlt.lst", "ZA", "[A]", "k=1"}, 21, "Datei: FEHLT.LST nicht gefunden."},
      {"TEMP abort", {"T.INI", "ZA", "[A]", "k=1"}, 3, "Programm Abbruch", {}, {{"TEMP", "/nonexistent/dir"}}},
      {"library error report", {"T.INI", "ZA", "[A]", "k=1", "/L", "/Lb.log"}, 1, "ERROR in Unit xLog"},
      {"run-time error: a block file that is a directory", {"T.INI", "BA", "@blk"}, 5, "Laufzeitfehler 5"},
      // A file that cannot be created for want of its directory names the file.
      {"run-time error: an export target in a missing directory", {"T.INI", "AX", "[A]", "@nodir/out.txt"}, 3,
       "Laufzeitfehler 3 bei create: nodir/out.txt"},
      {"run-time error: a ZX target in a missing directory", {"T.INI", "ZX", "[A]", "?", "@nodir/out.txt"}, 3,
       "Laufzeitfehler 3 bei create: nodir/out.txt"},
      {"run-time error: a block file in a missing directory", {"T.INI", "ZXE", "[A]", "?"}, 3,
       "Laufzeitfehler 3 bei create: nodir/shell.env", {}, {{"QUENDAL_ENV", "nodir/shell.env"}}},
      {"run-time error: a log in a missing directory", {"T.INI", "ZA", "[A]", "k=1", "/Lnodir/run.log"}, 3,
       "Laufzeitfehler 3 bei create: nodir/run.log"},
      {"--help", {"--help"}, 0, "Syntax: QUENDAL"},
      {"--version", {"--version"}, 0, "quendal "},
      {"syntax lines", {}, 50, "Syntax: QUENDAL"},
      {"help screen", {"?"}, 51, "QUENDAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("T.INI", kIni);
    dir.write("RO.INI", kIni);
    std::filesystem::permissions(dir.file("RO.INI"), std::filesystem::perms::owner_read);
    dir.write("NONE.INI", "x=1\n");
    std::filesystem::create_directory(dir.file("blk"));
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
    const e2e::Result r = e2e::Run(dir, c.args, c.env);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.shows), std::string::npos) << r.out << r.err;
  }
}

// A reader that goes away stops the output, not the run: every line of the
// control file still runs and the exit status is the run's own.
TEST(ExitStatus, ClosedStandardOutputEndsNothing) {
  TempDir dir;
  dir.write("T.INI", kIni);
  // The delay lets the reader be gone before the next lines write anything.
  dir.write("ctrl.txt", "/DELAY=1\nT.INI ZA [A] k=1\nT.INI ZA [C] k=2\nT.INI ZA [B] k=3\n");
  const e2e::Result r = e2e::RunProgram(
      dir, {"/bin/bash", "-c", "\"$0\" /Bctrl.txt | true; echo \"status ${PIPESTATUS[0]}\"", QUENDAL_BINARY});
  EXPECT_EQ(r.out, "status 41\n") << r.err;
  EXPECT_EQ(dir.read("T.INI"), "[A]\nx=1\nk=1\n\n[B]\ny=2\nk=3\n");
}

}  // namespace
