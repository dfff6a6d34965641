// The window registry: framed text windows registered once and drawn, closed
// and redrawn by number. While a window is open, console output goes to its
// inner area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xWin {

constexpr int kMaxWindows = 50;
constexpr int kShadowOn = 101;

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

// Registers a window and returns its number (1..50). The window covers
// columns x .. x + width - 1 and rows y .. y + height.
int AddWin(int x, int y, int width, int height, int frameStyle, int frameFg, int frameBg,
           int titleMode, int textFg, int textBg, std::string_view title);
// Draws window n; a non-blank title is shown instead of the stored one for
// this drawing only.
void OpenWin(int n, std::string_view title);
// Puts the desktop pattern where window n was and takes its shadow away.
void CloseWin(int n);

void xSetWinKoord(int code, int n, int value);
std::uint8_t xGetWinKoord(int code, int n);
void SetWinTitle(int n, std::string_view title);
void SetWindowEffects(int effectSwitch, int kind, int openDelay, int closeDelay, int openSteps,
                      int closeSteps);
void SetShadowSwitch(int value);

// The frame and the title of window n; both leave the console window set as
// OpenWin describes (DrawFrame: the full screen; DrawTitle: the inner area).
void DrawFrame(int n);
void DrawTitle(int n, std::string_view title);

// Sets the console attribute from colour numbers that are already translated
// (the stored window colours), by the bit rules of the console attribute.
void SetRawColours(int fg, int bg);

}  // namespace xWin
