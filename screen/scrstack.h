// The screen save stack (xScr) with the text-cursor shape, and the small
// start-up services of the screen: the title line and the progress bar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace xScr {

inline constexpr int kMaxScreens = 15;

// Start-up: empty stack, the normal cursor shape.
void InitScreenStack();

// Saves cells, console window, cursor position and attribute, and the cursor
// shape in the single last-push slot. The 16th push ends the program.
void ScreenPush();
// Restores the newest entry (with the shape of the most recent push); an
// empty stack is left alone.
void ScreenPop();
int StackDepth();

// A cursor shape as the start and end scan line of the PC's text cursor.
struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  bool operator==(const CursorShape&) const = default;
};
inline constexpr CursorShape kHiddenShape{15, 0};
CursorShape GetCursorShape();             // the shape now on the screen
void SetCursorShape(std::uint8_t start, std::uint8_t end);
void HideCursor();                        // shows (15, 0); the current shape stays
void ShowCursor();                        // shows the current shape again
// How a shape looks on a terminal: hidden when the start line is past the end
// line or has bit 5 set, a block when it spans more than three lines.
platform::console::CursorStyle CursorStyleFor(CursorShape shape);

std::string BuildTitleLine(std::string_view name, std::string_view version, std::string_view years);

// Action 2 draws width copies of ch (the empty bar), action 0 the filled part
// for done of total, action 1 nothing. Only a terminal shows the bar.
void ProgressBar(int column, int row, std::int32_t done, std::int32_t total, int width,
                 unsigned char ch, int action);

}  // namespace xScr
