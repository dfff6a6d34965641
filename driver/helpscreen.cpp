// The help screen. Without a terminal it prints the help text instead of
// drawing it.
#include "driver/runstate.h"
#include "driver/screens.h"
#include "platform/console.h"
#include "platform/host.h"
#include "support/strings.h"
#include "ui/screen.h"

namespace driver {

namespace {

void WriteClosingLines() {
  const int n = xCrt::LightGrey, b = xCrt::Black, h = xCrt::White;
  xCrt::WriteMarkedLine(n, b, h, "Der Autor lehnt jegliche - explizite und implizierte - Haftung f\x81r");
  xCrt::WriteMarkedLine(n, b, h, "diese Software ab. Siehe auch die Lizenzbestimmungen in $QUENDAL.TXT%\r\n");
  xCrt::WriteMarkedLine(n, b, h, "F\x81r weitere Informationen lesen Sie die beiliegende Dokumentation $QUENDAL.TXT%");
  xCrt::WriteMarkedLine(n, b, h, "oder kontaktieren Sie:\r\n");
  for (int i = 1; i <= 5; ++i) xCrt::WriteMarkedLine(n, b, h, ContactLine(i));
}

}  // namespace

void ShowHelpScreen() {
  for (int i = 1; i <= kHelpLineCount; ++i) {
    xCrt::WriteText(xConvert::RemoveChar(HelpLine(i), '~'));
    xCrt::WriteLineEnd();
  }
  WriteClosingLines();
  State.lastErrorNumber = 51;
  throw platform::ProgramExit{51};
}

}  // namespace driver
