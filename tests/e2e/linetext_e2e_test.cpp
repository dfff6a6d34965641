// Case conversion, line extension, text replacement in lines and search and
// replace through the real binary: file bytes before and after on CR LF and
// LF files, the output lines and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using Lines = std::vector<std::string>;

// Drives commands that change text inside lines from tables, one row per call. Each row holds the
// file before, the arguments, the file after and the expected screen lines, and a single runner
// executes the rows in separate directories. Since the runner compares whole files, a row also
// proves that line ends, tabs and lines outside the match are untouched. Adding a case means
// adding a row.
struct Call {
  const char* what;
  std::string before;
  std::vector<std::string> args;   // after the INI file name
  std::string after;
  Lines lines;                     // output without banner and run summary
};

void RunCalls(const std::vector<Call>& calls) {
  for (const Call& c : calls) {
    SCOPED_TRACE(c.what);
    e2e::TempDir dir;
    EXPECT_EQ(e2e::RunOn(dir, c.before, c.args), c.lines);
    EXPECT_EQ(dir.read("TEST.INI"), c.after);
    // No work file or backup is left behind by these calls.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"TEST.INI"});
  }
}

// The rows show the part before "=" and the part after it converted separately: ZGK turns
// "stück=GRÖSSE" into "STÜCK=grösse", and ZIK leaves the key alone and lowers only the value. ZGR
// and ZKL treat both parts alike and report themselves as GG and KK.
TEST(LineText, CaseConversion) {
  // A literal is split after an escape such as \xBC where the next letter is a hexadecimal digit;
  // otherwise the "c" of "ck" would be read as part of the escape.
  RunCalls({
      {"ZGR is ZGG, CR LF kept", "[Boot]\r\nshell=progman.exe\r\n", {"ZGR", "[boot]", "shell=?"},
       "[Boot]\r\nSHELL=PROGMAN.EXE\r\n",
       {"Bearbeite Datei: TEST.INI mit 3 Zeilen und 1 Abschnitten",
        "Zeile: SHELL=PROGMAN.EXE unter Abschnitt [BOOT] in Gro\xC3\x9F" "schrift umgewandelt.(GG)"}},
      {"ZKL is ZKK, in whole-file mode", "A=1\nB=2\n", {"ZKL", "????", "b=?"}, "A=1\nb=2\n",
       {"Bearbeite Datei: TEST.INI mit 3 Zeilen ohne Abschnitte", "Zeile: b=2 in Kleinschrift umgewandelt. (KK)"}},
      {"ZIK changes without a report", "[A]\nKey=VALUE\n", {"ZIK", "[A]", "key=?"}, "[A]\nKey=value\n",
       {"Bearbeite Datei: TEST.INI mit 3 Zeilen und 1 Abschnitten"}},
      {"ZGK on a UTF-8 file", "[A]\r\nst\xC3\xBC" "ck=GR\xC3\x96SSE\r\n", {"ZGK", "[A]", "st?"},
       "[A]\r\nST\xC3\x9C" "CK=gr\xC3\xB6sse\r\n",
       {"Bearbeite Datei: TEST.INI mit 3 Zeilen und 1 Abschnitten",
        "Zeile: ST\xC3\x9C" "CK=gr\xC3\xB6sse unter Abschnitt [A] in Gro\xC3\x9F" "schrift umgewandelt.(GK)"}},
      {"nothing fits", "[A]\nx\n", {"ZGI", "[A]", "q"}, "[A]\nx\n",
       {"Bearbeite Datei: TEST.INI mit 3 Zeilen und 1 Abschnitten",
        "Fehler: Zeile: q unter Abschnitt [A] nicht gefunden."}},
  });
}

// UTF-8 files: "#" stands for one character, and a UTF-8 character given
// with /W is that whole character, as separator and as wildcard.
TEST(LineText, Utf8CharactersInPatternsAndOptions) {
  // Fits all four files: a header, one line and the empty rest make 3 lines.
  const std::string status = "Bearbeite Datei: TEST.INI mit 3 Zeilen und 1 Abschnitten";
  // "ä" is two bytes, so a match by bytes would accept "j##ger" and refuse "j#ger"; the first two
  // rows expect the opposite. In the /W rows the second character after /W acts as the wildcard
  // and the third as the separator. With "§" as separator, /V puts the X right behind it, and
  // "k§v" becomes "k§Xv".
  RunCalls({
      {"# is one character", "[A]\nn=j\xC3\xA4ger\n", {"ZL", "[A]", "n=j#ger"}, "[A]\n",
       {status, "Zeile: n=j\xC3\xA4ger unter Abschnitt [A] gel\xC3\xB6scht."}},
      {"## is two", "[A]\nn=j\xC3\xA4ger\n", {"ZL", "[A]", "n=j##ger"}, "[A]\nn=j\xC3\xA4ger\n",
       // On the screen "#" marks the next character, so "##" shows as one.
       {status, "Fehler: Zeile: n=j#ger unter Abschnitt [A] nicht gefunden."}},
      {"a UTF-8 separator for /V", "[A]\nk\xC2\xA7v\n", {"ZW", "[A]", "k?", "X", "/V", "/W#?\xC2\xA7"},
       "[A]\nk\xC2\xA7Xv\n", {status, "Zeile: k\xC2\xA7v unter Abschnitt [A] mit X erweitert."}},
      {"a UTF-8 wildcard", "[A]\nk=1\n", {"ZE", "[A]", "k=\xC2\xA4", "k=2", "/W#\xC2\xA4="}, "[A]\nk=2\n",
       {status, "Zeile: k=1 unter Abschnitt [A] in k=2 ge\xC3\xA4ndert."}},
  });
}

TEST(LineText, Extension) {
  RunCalls({
      {"ZW /V on CR LF", "[386Enh]\r\ndevice=himem.sys\r\n", {"ZW", "[386enh]", "DEVICE=?", "C:\\DOS\\", "/V"},
       "[386Enh]\r\ndevice=C:\\DOS\\himem.sys\r\n",
       {"Bearbeite Datei: TEST.INI mit 3 Zeilen und 1 Abschnitten",
        "Zeile: device=himem.sys unter Abschnitt [386ENH] mit C:\\DOS\\ erweitert."}},
      {"ZW adds the pattern with the extension", "[A]\nx=1\n\n[B]\n", {"ZW", "[A]", "PATH=?", "C:\\DOS"},
       "[A]\nx=1\nPATH=?C:\\DOS\n\n[B]\n",
       {"Bearbeite Datei: TEST.INI mit 5 Zeilen und 2 Abschnitten",
        "Zeile: PATH=?C:\\DOS unter Abschnitt [A] eingetragen."}},
      {"ZW /F appends a missing section silently", "[A]\r\nx=1", {"ZW", "[Neu]", "k=", "1", "/F"},
       "[A]\r\nx=1\r\n[Neu]\r\nk=1\r\n", {"Bearbeite Datei: TEST.INI mit 2 Zeilen und 1 Abschnitten"}},
      {"ZWX finds the search text in any case", "[A]\nPATH=C:\\DOS\nLIBPATH=C:\\LIB\n",
       {"ZWX", "[A]", "?PATH=?", ";C:\\WIN", "dos"}, "[A]\nPATH=C:\\DOS;C:\\WIN\nLIBPATH=C:\\LIB\n",
       {"Bearbeite Datei: TEST.INI mit 4 Zeilen und 1 Abschnitten",
        "Zeile: PATH=C:\\DOS unter Abschnitt [A] mit ;C:\\WIN erweitert."}},
      {"ZWN on a missing section reports it", "[A]\nk=1\n", {"ZWN", "[C]", "?", "x", "q"}, "[A]\nk=1\n",
       {"Bearbeite Datei: TEST.INI mit 3 Zeilen und 1 Abschnitten", "Fehler: Abschnitt: [C] ist nicht vorhanden."}},
  });
}

TEST(LineText, ReplacementInLines) {
  // The search text is found in any case, and the report gives the number of hits and the line as
  // it was before. /M2 stops after two hits, so "aaa" becomes "bba". A ZSE call without a
  // replacement behaves and reports as ZSL. When no line fits at all, two errors are expected, one
  // for the text and one for the line.
  RunCalls({
      {"ZSL on CR LF", "[Boot]\r\nKEY=HIMEM,SMARTDRV,MOUSE\r\n", {"ZSL", "[Boot]", "KEY=?", ",SMARTDRV"},
       "[Boot]\r\nKEY=HIMEM,MOUSE\r\n",
       {"Bearbeite Datei: TEST.INI mit 3 Zeilen und 1 Abschnitten",
        ",SMARTDRV 1x aus Zeile: KEY=HIMEM,SMARTDRV,MOUSE unter Abschnitt [BOOT] gel\xC3\xB6scht."}},
      {"ZSE with /M 2", "[A]\nk=aaa\n", {"ZSE", "[A]", "k=?", "A", "b", "/M2"}, "[A]\nk=bba\n",
       {"Bearbeite Datei: TEST.INI mit 3 Zeilen und 1 Abschnitten",
        "A gegen b 2x in Zeile: k=aaa unter Abschnitt [A] getauscht."}},
      {"ZSE without token 6 is ZSL", "[A]\nk=1\n", {"ZSE", "[A]", "k=?", "q"}, "[A]\nk=1\n",
       {"Bearbeite Datei: TEST.INI mit 3 Zeilen und 1 Abschnitten",
        "Fehler: ZSL q in Zeile: k=? unter Abschnitt [A] nicht gefunden."}},
      {"no fitting line: both reports", "x=1\n", {"ZSL", "????", "q", "x"}, "x=1\n",
       {"Bearbeite Datei: TEST.INI mit 2 Zeilen ohne Abschnitte", "Fehler: ZSL x in Zeile: q nicht gefunden.",
        "Fehler: ZSL: Zeile: q nicht gefunden."}},
  });
}

TEST(LineText, SearchAndReplace) {
  // The first two rows use the same line with two hits: SE replaces both, SX only the first. The
  // first file also ends in an LF line with a tab after CR LF lines, and that line must come back
  // unchanged. /M1 counts over the whole run and not per section, so [S2] keeps its "x" and is not
  // reported. Reports show the search text in upper case, whatever case was typed.
  RunCalls({
      {"SE on CR LF, untouched lines keep their bytes", "[A]\r\nPATH=C:\\DOS;c:\\dos\\util\r\nx=\t1\n",
       {"SE", "[a]", "c:\\dos", "C:\\WIN"}, "[A]\r\nPATH=C:\\WIN;C:\\WIN\\util\r\nx=\t1\n",
       {"Bearbeite Datei: TEST.INI mit 4 Zeilen und 1 Abschnitten", "In Abschnitt [A] ; C:\\DOS mit C:\\WIN ersetzt",
        "Zeile vorher :PATH=C:\\DOS;c:\\dos\\util", "Zeile nachher:PATH=C:\\WIN;C:\\WIN\\util"}},
      {"SX on LF", "[A]\nPATH=C:\\DOS;c:\\dos\\util\n", {"SX", "[A]", "c:\\dos", "C:\\WIN"},
       "[A]\nPATH=C:\\WIN;c:\\dos\\util\n",
       {"Bearbeite Datei: TEST.INI mit 3 Zeilen und 1 Abschnitten", "In Abschnitt [A] ; C:\\DOS mit C:\\WIN ersetzt",
        "Zeile vorher :PATH=C:\\DOS;c:\\dos\\util", "Zeile nachher:PATH=C:\\WIN;c:\\dos\\util"}},
      {"/M 1 across sections", "[S1]\nk=x\n[S2]\nk=x\n", {"SE", "[S?]", "x", "y", "/M1"},
       "[S1]\nk=y\n[S2]\nk=x\n",
       {"Bearbeite Datei: TEST.INI mit 5 Zeilen und 2 Abschnitten", "In Abschnitt [S1] ; X mit y ersetzt",
        "Zeile vorher :k=x", "Zeile nachher:k=y"}},
      {"not found", "[A]\nk=1\n", {"SE", "[a]", "dos", "WIN"}, "[A]\nk=1\n",
       {"Bearbeite Datei: TEST.INI mit 3 Zeilen und 1 Abschnitten",
        "Fehler: Suchtext: DOS in Abschnitt [a] nicht gefunden"}},
  });
}

}  // namespace
