// The window registry: framed text windows registered once and drawn, closed
// and redrawn by number. While a window is open, console output goes to its
// inner area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/screen.h"

namespace xWin {

constexpr int kMaxWindows = 50;
// Values of the shadow and effect switches.
constexpr int kShadowOn = 101;
constexpr int kShadowOff = 102;
constexpr int kEffectsOn = 101;
constexpr int kEffectsOff = 102;

// Frame styles: rows of the frame table. 0 draws no frame.
enum FrameStyle : int {
  kNoFrame = 0,
  kSingleFrame = 1,
  kDoubleTopAndBottom = 2,
  kDoubleSides = 3,
  kDoubleFrame = 4,
};

// Where the title goes: 1 to 3 into the top frame line, 4 and 5 onto a row of
// its own below it; 0 and 6 show none, 6 with the inner area reaching the
// right frame line.
enum TitleMode : int {
  kNoTitle = 0,
  kTitleLeft = 1,
  kTitleRight = 2,
  kTitleCentred = 3,
  kTitleRow = 4,
};

// A window as AddWin registers it. It covers columns x .. x + width - 1 and
// rows y .. y + height.
struct WindowSpec {
  int x = 1;
  int y = 1;
  int width = 80;
  int height = 1;
  int frameStyle = kSingleFrame;
  int frameFg = xCrt::LightGrey;
  int frameBg = xCrt::Black;
  int titleMode = kTitleLeft;
  int textFg = xCrt::LightGrey;
  int textBg = xCrt::Black;
  std::string title = "";
};

// The window effects; the steps and delays of opening and closing are kept,
// but windows open and close at once.
struct WindowEffects {
  int effectSwitch = kEffectsOff;
  int kind = 1;
  int openDelay = 10;
  int closeDelay = 2;
  int openSteps = 10;
  int closeSteps = 5;
};

// Field codes of xSetWinKoord / xGetWinKoord. 1-10 address a window, 11-16
// the global effect settings (callers pass window 0 with those).
enum FieldCode : int {
  kX = 1,
  kY = 2,
  kHeight = 3,
  kWidth = 4,
  kFrameStyle = 5,
  kFrameFg = 6,
  kFrameBg = 7,
  kTitleMode = 8,
  kTextFg = 9,
  kTextBg = 10,
  kEffectKind = 11,
  kOpenSteps = 12,
  kCloseSteps = 13,
  kOpenDelay = 14,
  kCloseDelay = 15,
  kEffectSwitch = 16,
};

// Start-up state: no windows, the row count taken from the screen, shadows
// and effects off. Also used by tests between cases.
void ResetWindows();

// Registers a window and returns its number (1..50).
int AddWin(const WindowSpec& want);
// Draws window n; a non-blank title is shown instead of the stored one for
// this drawing only.
void OpenWin(int n, std::string_view title);
// Puts the desktop pattern where window n was and takes its shadow away.
void CloseWin(int n);

void xSetWinKoord(int code, int n, int value);
std::uint8_t xGetWinKoord(int code, int n);
void SetWinTitle(int n, std::string_view title);
void SetWindowEffects(const WindowEffects& effects);
void SetShadowSwitch(int value);

// The frame and the title of window n; both leave the console window set as
// OpenWin describes (DrawFrame: the full screen; DrawTitle: the inner area).
void DrawFrame(int n);
void DrawTitle(int n, std::string_view title);

// Sets the console attribute from colour numbers that are already translated
// (the stored window colours), by the bit rules of the console attribute.
void SetRawColours(int fg, int bg);

}  // namespace xWin
