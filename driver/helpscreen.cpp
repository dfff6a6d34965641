// The help screen: the help text in a scrolling window with a print key, on
// the terminal's alternate screen. Without a terminal it prints the help text
// instead of drawing it.
#include <algorithm>

#include "driver/screens.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/scrstack.h"
#include "support/cp437.h"
#include "support/strings.h"
#include "ui/selectbox.h"
#include "ui/windows.h"

namespace driver {

namespace {

constexpr unsigned char kEscape = 27;

void WriteClosingLines() {
  run::WriteHighlightedLine("Der Autor lehnt jegliche - explizite und implizierte - Haftung f\x81r");
  run::WriteHighlightedLine("diese Software ab. Siehe auch die Lizenzbestimmungen in $QUENDAL.TXT%\r\n");
  run::WriteHighlightedLine("F\x81r weitere Informationen lesen Sie die beiliegende Dokumentation $QUENDAL.TXT%");
  run::WriteHighlightedLine("oder kontaktieren Sie:\r\n");
  for (int i = 1; i <= 5; ++i) run::WriteHighlightedLine(ContactLine(i));
}

// The help lines without their marks, one after the other.
void WriteHelpLines() {
  for (int i = 1; i <= kHelpLineCount; ++i) {
    xCrt::WriteText(xConvert::RemoveChar(HelpLine(i), '~'));
    xCrt::WriteLineEnd();
  }
}

// The whole help text, not only the page on the screen; the printer gets what
// a person reads, in UTF-8.
void PrintHelpText() {
  std::string text = run::TitleLine + "\n";
  for (int i = 1; i <= kHelpLineCount; ++i) text += xConvert::RemoveChar(HelpLine(i), '~') + "\n";
  text += "\f\n";
  platform::PrintToLpt1(xConvert::ToDisplayUtf8(text));
}

void BrowseHelp() {
  xCrt::SetConsoleWindow(1, 1, 80, xCrt::ScreenRows());
  xCrt::SetColours(xCrt::LightGrey, xCrt::Black);
  xCrt::ClearConsole();
  ShowBanner();
  xScr::ScreenPush();

  xWin::xSetWinKoord(xWin::kEffectSwitch, 0, xWin::kEffectsOff);
  xSBox::SetSelectAttrib({.barFg = xCrt::LightGrey, .barBg = xCrt::Black, .markFg = xCrt::White,
                          .scrollFg = xCrt::DarkGrey, .scrollBg = xCrt::LightGrey});
  xSBox::ClearExitKeys();
  xSBox::AddExitKey(static_cast<char>(kEscape), "Ende");
  xSBox::AddExitKey('D', "Drucken");
  // The help lines carry "~" marks; the box draws and closes its own window.
  xSBox::SetBoxWindowOpen(0);
  xSBox::SetBoxKeepWindow(0);
  xSBox::SetBoxPlainLines(0);

  // Rows 3 to 25; a terminal of fewer rows gets a window that still fits.
  const int height = std::clamp(xCrt::ScreenRows() - 3, 2, 22);
  const int window = xWin::AddWin({.x = 1, .y = 3, .width = 79, .height = height,
                                   .frameStyle = xWin::kDoubleTopAndBottom, .title = " Onlinehilfe "});
  xSBox::SetBoxHelpLine(xCrt::LightGrey, xCrt::Black, xCrt::White,
                        " #\x1E#\x1F $BILD\x1E BILD\x1F% Zeile wechseln, Onlinehilfe $d%rucken, $ESC% zum Beenden ");
  const xSBox::ItemTextFunction helpLine = [](std::int32_t i) { return HelpLinePadded(i); };
  // After a change of size: the cleared screen with the banner, and the
  // window as high as the new screen allows; the box then draws itself.
  const xCrt::RepaintScope background([window] {
    xCrt::SetConsoleWindow(1, 1, 80, xCrt::ScreenRows());
    xCrt::SetColours(xCrt::LightGrey, xCrt::Black);
    xCrt::ClearConsole();
    ShowBanner();
    xWin::xSetWinKoord(xWin::kHeight, window, std::clamp(xCrt::ScreenRows() - 3, 2, 22));
  });
  do {
    xSBox::ListBrowse(window, 1, kHelpLineCount, helpLine);
    if (xConvert::UpCaseChar(xKeyb::LastKey()) == 'D') PrintHelpText();
  } while (xKeyb::LastKey() != kEscape);

  xScr::ScreenPop();
}

}  // namespace

void ShowHelpScreen() {
  if (platform::console::Kind() == platform::console::Sink::Terminal) {
    // The cleared screen with the banner exists only on the alternate screen;
    // the outer save gives the user's screen back to the model as well.
    xScr::ScreenPush();
    xCrt::BeginFullScreen();
    BrowseHelp();
    xScr::ScreenPop();
    xCrt::EndFullScreen();
  } else {
    WriteHelpLines();
  }
  WriteClosingLines();
  run::State.lastErrorNumber = run::error::kHelpShown;
  throw platform::ProgramExit{run::error::kHelpShown};
}

void ShowHelpText() {
  WriteHelpLines();
  WriteClosingLines();
  throw platform::ProgramExit{0};
}

void ShowVersion() {
  xCrt::WriteText("quendal " QUENDAL_VERSION);
  xCrt::WriteLineEnd();
  xCrt::WriteText(xConvert::TrimBoth(run::TitleLine));
  xCrt::WriteLineEnd();
  throw platform::ProgramExit{0};
}

}  // namespace driver
