// What the parts of the host console share: the one console state, the
// capability strings, and the steps each part offers the others. Only the
// console_*.cpp files include this header.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace platform::console::detail {

constexpr int kModelColumns = 80;
constexpr int kMaxRows = 200;

// --- terminfo (console_terminfo.cpp) ------------------------------------------

// The capabilities in terminfo source form: padding such as "$<5>" is still in
// them, so every one goes out through Padded or EmitCap.
struct Caps {
  std::string sgr0, setaf, setab, bold, blink, rev;
  std::string cup, cuu, cuu1, cud, hpa, cuf, el, cr, cub1, bel;
  std::string civis, cnorm, ss, smcup, rmcup, clear;
  int colours = 0;
};

// The entry of `term`, or the ANSI sequences when it has none.
Caps LoadCaps(const char* term);
// A parameterised capability filled in (still with its padding).
std::string Param(const std::string& cap, int a);
std::string Param(const std::string& cap, int a, int b);
// The bytes the terminal library sends for a capability: padding becomes
// pad characters or nothing, never "$<...>" on the screen.
std::string Padded(const std::string& cap);

// --- state (console.cpp) ------------------------------------------------------

constexpr int kDefaultLook = -1;   // the terminal's own colours
constexpr int kReverseLook = 256;  // reverse video, for a coloured background without colours

struct Console {
  bool ready = false;
  Sink sink = Sink::Plain;
  bool colour = false;
  bool noColour = false;     // NO_COLOR asked for no colours
  int rows = 25;             // the terminal's height; the model's at start
  int termColumns = kModelColumns;
  std::string* capture = nullptr;
  std::string pending;
  Caps caps;

  // Teletype.
  int column = 1;            // the terminal cursor's column in line mode
  bool lineHasText = false;  // plain output: the current line is not empty
  int look = kDefaultLook;   // what the terminal's graphic rendition is set to

  // Full screen.
  bool fullScreen = false;
  std::vector<Cell> shown;   // what the alternate screen holds
  int shownRows = 0;
  bool clearFirst = false;   // the terminal changed size: clear it before drawing
  int cursorRow = 1;         // where the last Present left the cursor
  int cursorCol = 1;

  // Cursor.
  CursorStyle style = CursorStyle::Underline;
  bool presentVisible = true;  // the cursor flag of the last Present
  bool termHidden = false;
  bool termBlock = false;      // a block shape was set and must be reset

  // Keys.
  bool scripted = false;
  std::string script;
  std::size_t scriptPos = 0;
  struct ScriptedResize {
    std::size_t at;   // before the key at this script position
    int rows, columns;
  };
  std::vector<ScriptedResize> scriptResizes;
  int testRows = 0;          // captured output: the size a resize reports
  int testColumns = 0;
  bool inputIsTerminal = false;
  bool inputEnded = false;
  std::string undecoded;
  std::string keys;
  bool rawOn = false;
  bool savedValid = false;
  termios saved{};
  bool handlersInstalled = false;
};

extern Console S;

void EnsureInit();
bool IsTerminal();
// Output bytes as they are (text, or what Padded made of a capability).
void Emit(std::string_view s);
void EmitCap(const std::string& cap);
// A character the terminal can show; controls would move its cursor.
char32_t Printable(char32_t ch);

// --- signal-safe restore (console_signals.cpp) ---------------------------------

// Where the screen goes: standard output, or standard error while standard
// output carries a command's data.
extern volatile sig_atomic_t gScreenFd;

// Signal handlers may only write prepared bytes and reset the terminal mode;
// this prepares them from the current state and must follow every change.
void PrepareSignalState();
void InstallSignalHandlers();
// Writes all bytes to standard output; safe inside a signal handler.
void WriteAll(const char* data, std::size_t n);
// Plain output waits in a buffer that a fatal signal's handler writes out
// before the run ends.
void PlainAppend(std::string_view s);
void PlainFlush();
// Plain output without a terminal on either side: only the fatal signals get
// a handler, the one that writes what is still buffered.
void InstallFatalSignalHandlers();
// The modes the handlers put back on a stop and take again on continue.
void SetSignalTermios(const termios& saved, const termios& raw);
extern volatile sig_atomic_t gRedrawPending;   // continued after a stop
extern volatile sig_atomic_t gResizePending;   // the terminal changed size
// Readable when a signal asked the key wait to look up (a resize); -1 before
// the handlers are installed.
int WakeFd();
void DrainWake();
// The terminal's size now, from the terminal driver; false when unknown.
bool QueryTerminalSize(int& rows, int& columns);

// --- rendition and cursor (console_rendition.cpp) ------------------------------

int LineLook(std::uint8_t attr);
int ScreenLook(std::uint8_t attr);
void SetLook(int look, bool lineMode);
// Before a line feed or an erase: a coloured background would spread over the new line.
void DefaultLook();
void ApplyCursor();

// --- keys (console_keys.cpp) ----------------------------------------------------

void EnterRaw();
void LeaveRaw();

// --- drawing (console_draw.cpp) -------------------------------------------------

void RedrawAfterResume();

}  // namespace platform::console::detail
