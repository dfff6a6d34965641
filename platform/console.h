// The screen and keyboard of the host. The sink is decided once at start:
// a terminal (colours and cursor control through terminfo, full-screen drawing
// in the alternate screen) or plain text when standard output is not a
// terminal. Everything above draws into the cell model of ui/ and reaches the
// host only through these calls. Tests capture the output in a string.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::console {

enum class Sink { Terminal, Plain };

void Init();                 // decides the sink from standard output
Sink Kind();
bool UsesColour();           // terminal and NO_COLOR unset
int Rows();                  // terminal height at start; 25 in plain output

// Route all output into `out` instead of standard output (tests). The kind
// decides which rules apply (Plain: text only; Terminal: escape sequences).
void CaptureForTests(Sink kind, std::string* out, int rows = 25);
// Scripted keys for tests: each byte is one key byte; end of script = Escape.
void ScriptKeysForTests(const std::string& keys);

// Teletype (line-mode) output. Characters are Unicode code points already
// decoded from code page 437 or UTF-8; attr is the PC attribute byte
// (bits 0-3 foreground, 4-6 background, 7 blink).
void TtyPut(char32_t ch, std::uint8_t attr);
void TtyCarriageReturn();        // terminal only; plain output ignores a lone CR
void TtyLineFeed();              // CR LF and LF both end the line in plain output
void TtyBell();                  // terminal only
void TtyBackspace();             // terminal only
void TtyClearToEndOfLine();      // terminal only
void TtyCursorUp(int n);         // terminal only
void TtyCursorToColumn(int col); // 1-based; terminal only
void TtyFlush();

// Full-screen drawing (terminal only: the alternate screen, restored on End).
struct Cell {
  char32_t ch = U' ';
  std::uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};
void BeginFullScreen();
void EndFullScreen();            // also called on every exit path
bool InFullScreen();
// Draws the cells that changed since the last call; cells.size() == rows * 80.
void Present(const std::vector<Cell>& cells, int rows, int cursorCol, int cursorRow, bool cursorVisible);

// Keyboard: key bytes as DOS delivers them (0 then a scan code for extended
// keys). When standard input is not a terminal every byte read is a key and
// the end of input counts as Escape.
bool KeyWaiting();
std::uint8_t ReadKeyByte();      // blocks

// Audible signals.
void Bell();

// Restores the terminal (leaves full screen, resets colours, raw mode off).
void Shutdown();

}  // namespace platform::console
