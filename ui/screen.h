// The screen model: 80 x ScreenRows cells, the colour numbers, the console
// window (a teletype confined to a rectangle), the marked writers, direct cell
// output, desktop pattern, status lines and drop shadows. The model is the one
// truth; platform::console turns it into terminal or plain output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console.h"

namespace xCrt {

using Cell = platform::console::Cell;

enum Colour : int {
  Black = 0, Blue, Green, Cyan, Red, Magenta, Brown, LightGrey,
  DarkGrey, LightBlue, LightGreen, LightCyan, LightRed, LightMagenta, Yellow, White,
};

// Start-up: reads the screen height, resets the model.
void InitScreen();
int ScreenRows();

// Colour translation and the console attribute.
std::pair<std::uint8_t, std::uint8_t> TranslateColours(int fg, int bg);
void SetColours(int fg, int bg);
std::uint8_t CurrentAttribute();
void SetAttribute(std::uint8_t attr);

// Console output at the cursor: text bytes in code page 437 or UTF-8;
// CR, LF, BEL and BS act as on a teletype.
void WriteText(std::string_view text);
void WriteLineEnd();                 // CR LF
void WriteMarked(int fg, int bg, int hiFg, std::string_view text);
void WriteMarkedLine(int fg, int bg, int hiFg, std::string_view text);
void WriteTextAt(int x, int y, std::string_view text);

}  // namespace xCrt
