// Banner, syntax lines and the help text.
#include "driver/screens.h"

#include <array>

#include "platform/errors.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "screen/screen.h"

namespace driver {

namespace {

// The closing lines of the help screen read these through ContactLine, and the tail of kHelp
// copies the same strings. The array has to stay above kHelp: objects of one source file are
// initialised in the order of their definition, and kHelp would otherwise copy strings that are
// not constructed yet.
const std::array<std::string, 5> kContact = {
    "  QUENDAL-Team                          Projektseite:",
    "  Postfach 0000                         quendal.invalid",
    "  00000 Musterstadt                     E-Mail:",
    "                                        info@quendal.invalid",
    "",
};

const std::array<std::string, kHelpLineCount> kHelp = {
    "",
    "Syntax: ~QUENDAL [@]INI-Datei [Kommando] [Paramter1]..[Paramter9] [Optionen]~",
    "",
    "Kommandos: ~AA~ = Abschnitt anh\x84ngen Parameter: Abschnitt",
    "           ~AU~ = Abschnitt umbenennen Parameter: AbschnittAlt AbschnittNeu ",
    "           ~AK~ = Abschnitt kopieren Parameter: AbschnittQuelle AbschnittZiel ",
    "           ~AL~ = Abschnitt l\x94schen  Parameter: Abschnitt",
    "           ~AB~ = Abschnitt Block anh\x84ngen Parameter: Abschnitt @Dateiname",
    "           ~AX~ = Abschnitt in Datei schreiben Parameter: Abschnitt @Datei",
    "           ~AGR~= Abschnitt in Gro\xE1" "buchstaben umwandeln Parameter: Abschnitt ",
    "           ~AKL~= Abschnitt in Kleinbuchstaben umwandeln Parameter: Abschnitt ",
    "",
    "           ~ZA~ = Zeile anh\x84ngen Parameter: Abschnitt Zeile",
    "           ~ZL~ = Zeile l\x94schen Parameter: Abschnitt Zeile",
    "           ~ZE~ = Zeile \x84ndern Parameter: Abschnitt ZeileAlt Zeile Neu",
    "           ~ZGG~= Zeile in Gro\xE1" "buchstaben wandeln Parameter: Abschnitt Zeile",
    "           ~ZGI~= Vor Trennzeichen in Gro\xE1" "buchst. wandeln danach ignorieren",
    "           ~ZIG~= Vor Trennzeichen ignorieren danach in Gro\xE1" "buchst. wandeln ",
    "           ~ZKK~= Zeile in Kleinbuchstaben wandeln Parameter: Abschnitt Zeile",
    "           ~ZKI~= Vor Trennzeichen in Kleinbuchst. wandeln danach ignorieren",
    "           ~ZIK~= Vor Trennzeichen ignorieren danach in Kleinbuchst. wandeln",
    "           ~ZGK~= Vor Trennzeichen Gro\xE1" "b. danach in Kleinbuchstaben wandeln ",
    "           ~ZKG~= Vor Trennzeichen Kleinb. danach in Gro\xE1" "buchstaben wandeln ",
    "           ~ZW~ = Zeile erWeitern Parameter: Abschnitt Zeile Erweiterung",
    "           ~ZWX~= Zeile erWeitern wenn Suchtext in Zeile gefunden wurde",
    "           ~ZWN~= Zeile erWeitern wenn Suchtext in Zeile NICHT gefunden wurde",
    "           ~ZX~ = Zeile exportieren Parameter: Abschnitt Zeile @Dateiname",
    "           ~ZXE~= Zeile in Enviroment exportieren Parameter: Abschnitt Zeile",
    "           ~ZSL~= Buchstabenfolge aus Zeile l\x94schen Para: Abs. Zeile STxt",
    "           ~ZSE~= Suchen/ersetzen in Zeile, Para: Absch. Zeile. STxt NTxt",
    "",
    "           ~BA~ = Block anh\x84ngen Parameter: @Dateiname",
    "           ~SE~ = Text suchen/ersetzten Para: Abschnitt SuchTxt NeuTxt Anz",
    "           ~SX~ = Analog SE jedoch wird NUR exakt gesucht",
    "           ~XX~ = Aus INI-Datei unn\x94tige Leerzeilen entfernen",
    "           ~VI~ = INI-Datei einsehen, keine Parameter",
    "           ~V2~ = INI-Datei \x81" "ber Sektionen einsehen, keine Parameter",
    "   Suchen: ~/~ ~?~ ~F7~ ~n~ ~N~ ~F3~, Bewegen: ~Leer~ ~b~ ~g~ ~G~ ~j~ ~k~ ~Links~ ~Rechts~ ~0~, Ende: ~q~",
    "           Parameter m\x81ssen in Anf\x81hrungszeichen eingeschlossen sein",
    "           z.B. \"[MS Word 2.0]\"",
    "",
    "Optionen : ~/Q~ = Keine Bildschirmausgaben",
    "           ~/Q+~= Keine Bildschirmausgaben nur Statuszeile ausgeben",
    "           ~/S~ = legt eine Sicherheitskopie der INI-Datei an",
    "           ~/L~ = \x8E" "nderungen in Logfile (QUENDAL.LOG) protokollieren",
    "~/L[Dateiname]~ = \x8E" "nderungen in Logfile [Dateiname] protokollieren",
    "~/B[Dateiname]~ = Batchmode mit Steuerdatei siehe QUENDAL.TXT",
    "           ~/F~ = Force Mode siehe QUENDAL.TXT",
    "           ~/D~ = Auf doppelte Eintr\x84ge pr\x81" "fen siehe QUENDAL.TXT",
    "           ~/\x9A~ = Zieldatei \x81" "berschreiben f\x81r Kommando AX, ZX",
    "           ~/A~ = An Zieldatei anh\x84ngen f\x81r Kommando AX, ZX",
    "           ~/O~ = Abschnitt Oben einf\x81gen f\x81r AA, AK, BA (unten ist Std.)",
    "           ~/T~ = Fehlerton immer unterdr\x81" "cken, nicht jedoch bei /BEEP",
    "           ~/W~ = Wildcards und Trennzeichen definieren (~Std. ist /W#?=~)",
    "           ~/V~ = Anf\x81geposition f\x81r ZW ver\x84ndern, mit /V nach dem ",
    "                Trennzeichen einf\x81gen (Std. nach letztem Zeichen einf\x81gen)",
    "          ~/Mn~ = gibt die max. Anzahl der Aktionen wenn Parameter mit ",
    "                Wildcards benutzt werden; 0=unbegrenzt (Std. ist 0)",
    "      ~/NETCFG~ = Schalter f\x81r die Bearbeitung der Novell NET.CFG",
    "",
    "        ~/BEEP~ = gibt Signalton ab (opt. Parameter Frequenz und Dauer in ms)",
    "      ~/SHELL=~ = Aufruf von COMMAND.COM mit Parameterzeile f\x81r Option /B",
    "       ~/ECHO=~ = Informationstext f\x81r Option /B Batchmode",
    "      ~/DELAY=~ = Verz\x94gerung in Sek. f\x81r Option /B Batchmode",
    "",
    "",
    "  Der Autor lehnt jegliche - explizite und implizierte - Haftung f\x81r",
    "  diese Software ab. Siehe auch die Lizenzbestimmungen in ~QUENDAL.TXT~",
    "",
    "  F\x81r weitere Informationen lesen Sie die beiliegende Dokumentation",
    "  ~QUENDAL.TXT~ oder kontaktieren Sie:",
    "",
    kContact[0],
    kContact[1],
    kContact[2],
    kContact[3],
    kContact[4],
    "",
};

// HelpLine and ContactLine return references, so an index out of range needs a string that
// outlives the call; returning "" there would refer to a destroyed temporary.
const std::string kEmpty;

}  // namespace

// Lines count from 1, as the loops in the help screen do: n = 1 reads kHelp[0] and n =
// kHelpLineCount the last entry. Other numbers give an empty line instead of a read outside the
// array.
const std::string& HelpLine(int n) {
  if (n < 1 || n > kHelpLineCount) return kEmpty;
  return kHelp[static_cast<std::size_t>(n - 1)];
}

// Works on a copy, since HelpLine refers to the shared table. The "~" marks count towards the 90:
// a line of 70 bytes with two marks gets 20 blanks and has 88 characters without the marks, still
// more than the 79 columns of the help window. Longer lines stay uncut, and a number out of range
// gives 90 blanks.
std::string HelpLinePadded(int n) {
  std::string line = HelpLine(n);
  if (line.size() < 90) line.append(90 - line.size(), ' ');
  return line;
}

// Counts from 1 like HelpLine. The 5 also stands in the type of kContact and in the loop of
// WriteClosingLines, and kHelp names the five entries singly, so a further contact line needs a
// change in all these places.
const std::string& ContactLine(int i) {
  if (i < 1 || i > 5) return kEmpty;
  return kContact[static_cast<std::size_t>(i - 1)];
}

void ShowBanner() {
  xCrt::SetColours(xCrt::White, xCrt::Blue);
  xCrt::WriteText(run::TitleLine);
  xCrt::SetColours(xCrt::LightGrey, xCrt::Black);
  xCrt::WriteText("\r\n");
  xCrt::WriteLineEnd();
}

void ShowSyntax() {
  run::WriteHighlighted("Syntax: QUENDAL [@] INI-Datei [Kommando] [Paramter1]..[Paramter3] [Optionen]\r\n");
  run::WriteHighlightedLine("        QUENDAL ? zeigt weitere Informationen an.");
  run::WriteHighlightedLine("        Im Viewer (VI, V2): / oder F7 sucht, n oder F3 sucht weiter.");
  run::State.lastErrorNumber = run::error::kSyntaxShown;
  throw platform::ProgramExit{run::error::kSyntaxShown};
}

}  // namespace driver
