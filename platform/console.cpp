// The host console on Linux: the sink is decided once, here and nowhere else
// (a terminal driven through terminfo, or plain text when standard output is
// not a terminal), and teletype output is kept in step with the screen model.
// The other parts live beside it: console_terminfo (capabilities and their
// padding), console_signals (the terminal given back from a signal),
// console_rendition (colours and cursor), console_keys (reading keys),
// console_keydecode (the pure key decoder) and console_draw (full screen).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/console_internal.h"
#include "platform/utf8.h"

namespace platform::console::detail {

Console S;

void Emit(std::string_view s) {
  if (S.capture != nullptr) {
    S.capture->append(s);
    return;
  }
  if (S.sink == Sink::Plain) {
    PlainAppend(s);
    return;
  }
  S.pending.append(s);
  if (S.pending.size() >= 16384) TtyFlush();
}

void EmitCap(const std::string& cap) { Emit(Padded(cap)); }

void EnsureInit() {
  if (!S.ready) Init();
}

bool IsTerminal() {
  EnsureInit();
  return S.sink == Sink::Terminal;
}

char32_t Printable(char32_t ch) {
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000)) {
    return ch == 0 ? U' ' : U'?';
  }
  return ch;
}

}  // namespace platform::console::detail

namespace platform::console {

using namespace detail;

// --- Sink decision ---------------------------------------------------------------------

void Init() {
  const bool installed = S.handlersInstalled;
  S = Console{};
  S.handlersInstalled = installed;
  S.ready = true;
  S.inputIsTerminal = isatty(STDIN_FILENO) == 1;
  const char* noColour = std::getenv("NO_COLOR");
  S.noColour = noColour != nullptr && *noColour != '\0';
  Caps caps;
  // A terminal without cursor addressing cannot draw in place: it gets the
  // plain output of a non-terminal.
  if (isatty(gScreenFd) == 1 && !(caps = LoadCaps(std::getenv("TERM"))).cup.empty()) {
    S.sink = Sink::Terminal;
    S.caps = caps;
    S.colour = !S.noColour && S.caps.colours >= 8 && !S.caps.setaf.empty();
    int rows = 25;
    int columns = kModelColumns;
    QueryTerminalSize(rows, columns);
    S.rows = std::clamp(rows, 1, kMaxRows);
    S.termColumns = std::max(columns, 1);
  }
  if (S.sink == Sink::Terminal || S.inputIsTerminal)
    InstallSignalHandlers();
  else
    InstallFatalSignalHandlers();
  // A reader of plain output that went away stops the output, not the run:
  // the remaining work is done and the exit status stays what it is.
  if (S.sink == Sink::Plain) signal(SIGPIPE, SIG_IGN);
  PrepareSignalState();
}

void ScreenToStandardError() {
  Flush();   // what is buffered so far belongs to standard output
  gScreenFd = STDERR_FILENO;
  Init();
}

Sink Kind() {
  EnsureInit();
  return S.sink;
}

bool UsesColour() {
  EnsureInit();
  return S.colour;
}

int Rows() {
  EnsureInit();
  return S.rows;
}

void CaptureForTests(Sink kind, std::string* out, int rows) {
  if (out == nullptr) {
    const bool scripted = S.scripted;
    std::string script = S.script;
    const std::size_t pos = S.scriptPos;
    auto resizes = S.scriptResizes;
    S.ready = false;
    Init();
    S.scripted = scripted;
    S.script = script;
    S.scriptPos = pos;
    S.scriptResizes = resizes;
    return;
  }
  EnsureInit();
  Flush();
  S.capture = out;
  S.sink = kind;
  S.rows = std::clamp(rows, 1, kMaxRows);
  S.termColumns = kModelColumns;
  S.column = 1;
  S.lineHasText = false;
  S.look = kDefaultLook;
  S.fullScreen = false;
  S.shown.clear();
  S.shownRows = 0;
  S.clearFirst = false;
  S.testRows = 0;
  S.testColumns = 0;
  S.style = CursorStyle::Underline;
  S.presentVisible = true;
  S.termHidden = false;
  S.termBlock = false;
  const char* noColour = std::getenv("NO_COLOR");
  S.noColour = noColour != nullptr && *noColour != '\0';
  if (kind == Sink::Terminal) {
    S.caps = LoadCaps(std::getenv("TERM"));
    S.colour = !S.noColour && S.caps.colours >= 8 && !S.caps.setaf.empty();
  } else {
    S.caps = Caps{};
    S.colour = false;
  }
  PrepareSignalState();
}

// --- Teletype ----------------------------------------------------------------------------

void TtyPut(char32_t ch, std::uint8_t attr) {
  EnsureInit();
  if (S.sink == Sink::Terminal && S.fullScreen) return;  // the alternate screen shows the model through Present
  const char32_t shown = Printable(ch);
  char byte = static_cast<char>(shown);
  std::string glyph;
  std::string_view out(&byte, 1);
  if (shown >= 0x80) {
    utf8::Append(glyph, shown);
    out = glyph;
  }
  if (S.sink == Sink::Plain) {
    Emit(out);
    S.lineHasText = true;
    return;
  }
  SetLook(LineLook(attr), true);
  Emit(out);
  S.column += ch < 0x300 ? 1 : CellWidth(ch);
}

void TtyPutAscii(std::string_view run, std::uint8_t attr) {
  EnsureInit();
  if (run.empty()) return;
  if (S.sink == Sink::Plain) {
    Emit(run);
    S.lineHasText = true;
    return;
  }
  if (S.fullScreen) return;
  SetLook(LineLook(attr), true);
  Emit(run);
  S.column += static_cast<int>(run.size());
}

void TtyCarriageReturn() {
  if (!IsTerminal() || S.fullScreen) return;
  EmitCap(S.caps.cr);
  S.column = 1;
}

void TtyLineFeed() {
  EnsureInit();
  if (S.sink == Sink::Plain) {
    Emit("\n");
    S.lineHasText = false;
    return;
  }
  if (S.fullScreen) return;
  DefaultLook();
  // The tty may turn LF into CR LF; a bare line feed keeps its column.
  Emit("\n");
  if (S.column > 1) EmitCap(Param(S.caps.hpa, S.column - 1));
}

void TtyBell() {
  if (!IsTerminal()) return;
  EmitCap(S.caps.bel.empty() ? std::string("\a") : S.caps.bel);
}

void TtyBackspace() {
  if (!IsTerminal() || S.fullScreen || S.column <= 1) return;
  EmitCap(S.caps.cub1.empty() ? std::string("\b") : S.caps.cub1);
  --S.column;
}

void TtyClearToEndOfLine() {
  if (!IsTerminal() || S.fullScreen) return;
  DefaultLook();
  EmitCap(S.caps.el);
}

void TtyCursorUp(int n) {
  if (!IsTerminal() || S.fullScreen || n <= 0) return;
  if (!S.caps.cuu.empty()) {
    EmitCap(Param(S.caps.cuu, n));
  } else {
    for (int i = 0; i < n; ++i) EmitCap(S.caps.cuu1);
  }
}

void TtyCursorDown(int n) {
  // cud1 is a line feed on most terminals and would scroll; only cud stops at the bottom.
  if (!IsTerminal() || S.fullScreen || n <= 0) return;
  EmitCap(Param(S.caps.cud, n));
}

void TtyCursorToColumn(int col) {
  if (!IsTerminal() || S.fullScreen) return;
  col = std::max(col, 1);
  if (!S.caps.hpa.empty()) {
    EmitCap(Param(S.caps.hpa, col - 1));
  } else {
    EmitCap(S.caps.cr);
    if (col > 1) EmitCap(Param(S.caps.cuf, col - 1));
  }
  S.column = col;
}

void TtyWrap() {
  if (!IsTerminal() || S.fullScreen) return;
  DefaultLook();
  EmitCap(S.caps.cr);
  Emit("\n");
  S.column = 1;
}

void TtyRestartLine() {
  EnsureInit();
  if (S.sink == Sink::Plain) {
    if (S.lineHasText) Emit("\n");
    S.lineHasText = false;
    return;
  }
  if (S.fullScreen) return;
  EmitCap(S.caps.cr);
  DefaultLook();
  EmitCap(S.caps.el);
  S.column = 1;
}

void TtyFlush() {
  EnsureInit();
  if (S.sink == Sink::Terminal && !S.fullScreen) DefaultLook();
  if (S.capture != nullptr || S.pending.empty()) return;
  WriteAll(S.pending.data(), S.pending.size());
  S.pending.clear();
}

void Flush() {
  TtyFlush();
  PlainFlush();
}

void Bell() {
  if (!IsTerminal()) return;
  EmitCap(S.caps.bel.empty() ? std::string("\a") : S.caps.bel);
  TtyFlush();
}

void Shutdown() {
  if (!S.ready) return;
  if (S.sink == Sink::Terminal) {
    EndFullScreen();
    DefaultLook();
    if (S.termBlock) EmitCap(Param(S.caps.ss, 0));
    if (S.termHidden) EmitCap(S.caps.cnorm);
    S.termBlock = false;
    S.termHidden = false;
    S.style = CursorStyle::Underline;
  }
  Flush();
  LeaveRaw();
  PrepareSignalState();
}

}  // namespace platform::console
