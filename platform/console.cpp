// The host console on Linux: a terminal driven through terminfo (teletype
// output kept in step with the screen model, the alternate screen for full-screen
// views, raw keys decoded to DOS key codes) or plain text when standard output
// is not a terminal. The sink is decided once, here and nowhere else.
#include "platform/console.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// terminfo defines a macro for every capability name (lines, columns, bell ...);
// nothing below uses such a name.
#include <term.h>

namespace platform::console {

namespace {

// Where the screen goes: standard output, or standard error while standard
// output carries a command's data.
volatile sig_atomic_t gScreenFd = STDOUT_FILENO;

constexpr int kModelColumns = 80;
constexpr int kMaxRows = 200;
// How long the rest of an escape sequence may take before a lone Escape is meant.
constexpr int kSequenceWaitMs = 40;

// The capabilities in terminfo source form; parameters go through tiparm.
struct Caps {
  std::string sgr0, setaf, setab, bold, blink, rev;
  std::string cup, cuu, cuu1, cud, hpa, cuf, el, cr, cub1, bel;
  std::string civis, cnorm, ss, smcup, rmcup, clear;
  int colours = 0;
};

// Used when the terminal has no terminfo entry: what every ANSI terminal understands.
Caps AnsiCaps() {
  Caps c;
  c.sgr0 = "\x1b[m";
  c.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";
  c.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m";
  c.bold = "\x1b[1m";
  c.blink = "\x1b[5m";
  c.rev = "\x1b[7m";
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.cuu = "\x1b[%p1%dA";
  c.cuu1 = "\x1b[A";
  c.cud = "\x1b[%p1%dB";
  c.hpa = "\x1b[%i%p1%dG";
  c.cuf = "\x1b[%p1%dC";
  c.el = "\x1b[K";
  // One-character texts go in by assign: GCC 12 warns falsely about an overlap otherwise.
  c.cr.assign(1, '\r');
  c.cub1.assign(1, '\b');
  c.bel.assign(1, '\a');
  c.civis = "\x1b[?25l";
  c.cnorm = "\x1b[?25h";
  c.smcup = "\x1b[?1049h";
  c.rmcup = "\x1b[?1049l";
  c.clear = "\x1b[H\x1b[2J";
  c.colours = 16;
  return c;
}

std::string CapString(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

Caps LoadCaps(const char* term) {
  if (term == nullptr || *term == '\0') return AnsiCaps();
  if (cur_term != nullptr) del_curterm(cur_term);
  int err = 0;
  if (setupterm(const_cast<char*>(term), gScreenFd, &err) != 0) return AnsiCaps();
  Caps c;
  c.sgr0 = CapString("sgr0");
  c.setaf = CapString("setaf");
  c.setab = CapString("setab");
  c.bold = CapString("bold");
  c.blink = CapString("blink");
  c.rev = CapString("rev");
  c.cup = CapString("cup");
  c.cuu = CapString("cuu");
  c.cuu1 = CapString("cuu1");
  c.cud = CapString("cud");
  c.hpa = CapString("hpa");
  c.cuf = CapString("cuf");
  c.el = CapString("el");
  c.cr = CapString("cr");
  c.cub1 = CapString("cub1");
  c.bel = CapString("bel");
  c.civis = CapString("civis");
  c.cnorm = CapString("cnorm");
  c.ss = CapString("Ss");
  c.smcup = CapString("smcup");
  c.rmcup = CapString("rmcup");
  c.clear = CapString("clear");
  if (c.cr.empty()) c.cr.assign(1, '\r');
  const int n = tigetnum(const_cast<char*>("colors"));
  c.colours = n > 0 ? n : 0;
  return c;
}

std::string Param(const std::string& cap, int a) {
  if (cap.empty()) return {};
  const char* s = tiparm(cap.c_str(), a);
  return s != nullptr ? s : "";
}

std::string Param(const std::string& cap, int a, int b) {
  if (cap.empty()) return {};
  const char* s = tiparm(cap.c_str(), a, b);
  return s != nullptr ? s : "";
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// A character the terminal can show in one cell; controls would move its cursor.
char32_t Printable(char32_t ch) {
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0) || ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000)) {
    return ch == 0 ? U' ' : U'?';
  }
  return ch;
}

constexpr int kDefaultLook = -1;   // the terminal's own colours
constexpr int kReverseLook = 256;  // reverse video, for a coloured background without colours
constexpr Cell kUnknownCell{0xFFFFFFFF, 0};

struct Console {
  bool ready = false;
  Sink sink = Sink::Plain;
  bool colour = false;
  bool noColour = false;     // NO_COLOR asked for no colours
  int rows = 25;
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
  bool inputIsTerminal = false;
  bool inputEnded = false;
  std::string undecoded;
  std::string keys;
  bool rawOn = false;
  bool savedValid = false;
  termios saved{};
  bool handlersInstalled = false;
};

Console S;

// --- State for the signal handlers -------------------------------------------
// Signal handlers may only write prepared bytes and reset the terminal mode.

char gRestore[512];
volatile sig_atomic_t gRestoreLen = 0;
char gResume[512];
volatile sig_atomic_t gResumeLen = 0;
termios gSavedTermios{};
termios gRawTermios{};
volatile sig_atomic_t gRawOn = 0;
volatile sig_atomic_t gRedrawPending = 0;

void SetPrepared(char* buf, volatile sig_atomic_t& len, const std::string& s) {
  len = 0;
  const std::size_t n = std::min(s.size(), sizeof gRestore);
  std::memcpy(buf, s.data(), n);
  len = static_cast<sig_atomic_t>(n);
}

void WriteAll(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(gScreenFd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // output is gone; nothing sensible is left to do with it
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

// What gives the user's terminal back from the current state.
std::string RestoreSequence() {
  std::string s = S.caps.sgr0;
  if (S.termBlock) s += Param(S.caps.ss, 0);
  if (S.termHidden) s += S.caps.cnorm;
  if (S.fullScreen) s += S.caps.rmcup;
  return s;
}

std::string ResumeSequence() {
  std::string s;
  if (S.fullScreen) s += S.caps.smcup + S.caps.clear;
  if (S.termHidden) s += S.caps.civis;
  return s;
}

void PrepareSignalState() {
  if (S.capture != nullptr || S.sink != Sink::Terminal) {
    gRestoreLen = 0;
    gResumeLen = 0;
  } else {
    SetPrepared(gRestore, gRestoreLen, RestoreSequence());
    SetPrepared(gResume, gResumeLen, ResumeSequence());
  }
  gRawOn = S.rawOn ? 1 : 0;
}

void RestoreFromSignal() {
  if (gRawOn) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
  if (gRestoreLen > 0) WriteAll(gRestore, static_cast<std::size_t>(gRestoreLen));
}

void OnFatalSignal(int sig) {
  RestoreFromSignal();
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnStopSignal(int sig);

void InstallStopHandler() {
  struct sigaction sa{};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
}

// Ctrl+Z: give the terminal back while stopped, take it again on continue.
void OnStopSignal(int sig) {
  const int savedErrno = errno;
  RestoreFromSignal();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  // Continued.
  InstallStopHandler();
  if (gRawOn) tcsetattr(STDIN_FILENO, TCSANOW, &gRawTermios);
  if (gResumeLen > 0) WriteAll(gResume, static_cast<std::size_t>(gResumeLen));
  gRedrawPending = 1;
  errno = savedErrno;
}

void InstallSignalHandlers() {
  if (S.handlersInstalled) return;
  S.handlersInstalled = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGPIPE}) {
    struct sigaction old{};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // keep what the caller chose to ignore
    struct sigaction sa{};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
  InstallStopHandler();
  std::atexit([] { Shutdown(); });
}

// --- Output --------------------------------------------------------------------

void Emit(std::string_view s) {
  if (S.capture != nullptr) {
    S.capture->append(s);
    return;
  }
  S.pending.append(s);
  if (S.pending.size() >= 16384) TtyFlush();
}

void EnsureInit() {
  if (!S.ready) Init();
}

bool IsTerminal() {
  EnsureInit();
  return S.sink == Sink::Terminal;
}

std::string SetColour(const std::string& cap, int pc, bool foreground) {
  static constexpr std::array<int, 8> kAnsi{0, 4, 2, 6, 1, 5, 3, 7};
  const int base = kAnsi[pc & 7];
  if (pc < 8) return Param(cap, base);
  if (S.caps.colours >= 16) return Param(cap, base + 8);
  // Eight-colour terminals show the bright foregrounds in bold.
  return foreground ? S.caps.bold + Param(cap, base) : Param(cap, base);
}

// The graphic rendition for a look; in line mode light grey and black are the
// terminal's own colours, so messages read well on any terminal theme.
std::string RenditionFor(int look, bool lineMode) {
  std::string s = S.caps.sgr0;
  if (look == kDefaultLook) return s;
  if (look == kReverseLook) return s + S.caps.rev;
  const int fg = look & 0x0F;
  const int bg = (look >> 4) & 0x07;
  if ((look & 0x80) != 0) s += S.caps.blink;
  if (!lineMode || fg != 7) s += SetColour(S.caps.setaf, fg, true);
  if (!lineMode || bg != 0) s += SetColour(S.caps.setab, bg, false);
  return s;
}

int LineLook(std::uint8_t attr) {
  if (!S.colour || attr == 0x07) return kDefaultLook;
  return attr;
}

int ScreenLook(std::uint8_t attr) {
  if (S.colour) return attr;
  // Without colours a selection bar would vanish; reverse video keeps it.
  if (((attr >> 4) & 0x07) != 0 && !S.caps.rev.empty()) return kReverseLook;
  return kDefaultLook;
}

void SetLook(int look, bool lineMode) {
  if (look == S.look) return;
  Emit(RenditionFor(look, lineMode));
  S.look = look;
}

// Before a line feed or an erase: a coloured background would spread over the new line.
void DefaultLook() {
  if (S.look != kDefaultLook) {
    Emit(S.caps.sgr0);
    S.look = kDefaultLook;
  }
}

void ApplyCursor() {
  if (S.sink != Sink::Terminal) return;
  const bool hidden = S.style == CursorStyle::Hidden || (S.fullScreen && !S.presentVisible);
  if (!hidden) {
    const bool block = S.style == CursorStyle::Block && !S.caps.ss.empty();
    if (block && !S.termBlock) {
      Emit(Param(S.caps.ss, 2));
      S.termBlock = true;
    } else if (!block && S.termBlock) {
      Emit(Param(S.caps.ss, 0));  // the user's own cursor shape
      S.termBlock = false;
    }
  }
  if (hidden && !S.termHidden && !S.caps.civis.empty()) {
    Emit(S.caps.civis);
    S.termHidden = true;
  } else if (!hidden && S.termHidden) {
    Emit(S.caps.cnorm);
    S.termHidden = false;
  }
  PrepareSignalState();
}

// --- Keys ------------------------------------------------------------------------

void EnterRaw() {
  // Captured or scripted runs (tests) leave the real terminal alone.
  if (!S.inputIsTerminal || S.rawOn || S.capture != nullptr || S.scripted) return;
  if (!S.savedValid) {
    if (tcgetattr(STDIN_FILENO, &S.saved) != 0) return;
    S.savedValid = true;
    gSavedTermios = S.saved;
  }
  termios raw = S.saved;
  // Keep ISIG so Ctrl+C still ends the program (the handlers restore the terminal);
  // without IXON Ctrl+Q reaches the program as a key.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  gRawTermios = raw;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) S.rawOn = true;
  PrepareSignalState();
}

void LeaveRaw() {
  if (!S.rawOn) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &S.saved);
  S.rawOn = false;
  PrepareSignalState();
}

void RedrawAfterResume();

void DecodeUndecoded(bool more) {
  while (!S.undecoded.empty()) {
    const DecodedKey k = DecodeTerminalKey(S.undecoded, more);
    if (k.length == 0) break;
    S.keys += k.keys;
    S.undecoded.erase(0, k.length);
  }
}

// Reads what the terminal sends within timeoutMs (-1: until something comes).
bool ReadTerminalBytes(int timeoutMs) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int r = poll(&p, 1, timeoutMs);
  if (gRedrawPending) RedrawAfterResume();
  if (r < 0) {
    if (errno != EINTR) S.inputEnded = true;
    return false;
  }
  if (r == 0) return false;
  char buf[256];
  const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0) {
    S.undecoded.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  if (n == 0 || errno != EINTR) S.inputEnded = true;  // the terminal hung up
  return false;
}

void GatherTerminalKeys(bool wait) {
  EnterRaw();
  while (S.keys.empty() && !S.inputEnded) {
    if (!S.undecoded.empty()) {
      // An unfinished sequence: give its rest a moment; when nothing more
      // comes in time, what is there is complete (a lone Escape, say).
      DecodeUndecoded(ReadTerminalBytes(kSequenceWaitMs));
      continue;
    }
    if (!ReadTerminalBytes(wait ? -1 : 0)) {
      if (!wait) break;
      continue;
    }
    DecodeUndecoded(true);
  }
  if (!S.fullScreen) LeaveRaw();
}

// Non-terminal input: every byte is a key, read one at a time so that a child
// program that shares the input finds the rest where it expects it.
void GatherStreamKeys(bool wait) {
  if (!S.keys.empty() || S.inputEnded) return;
  if (!wait) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
  }
  for (;;) {
    char c;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) {
      S.keys += c;
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    S.inputEnded = true;
    return;
  }
}

void GatherKeys(bool wait) {
  if (S.inputIsTerminal) {
    GatherTerminalKeys(wait);
  } else {
    GatherStreamKeys(wait);
  }
}

// --- Key decoding ------------------------------------------------------------------

std::string Extended(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

enum class Mod { None, Shift, Alt, Ctrl };

// xterm sends the modifiers as 1 + (1 Shift, 2 Alt, 4 Ctrl).
Mod ModifierOf(int param) {
  if (param < 2) return Mod::None;
  const int bits = param - 1;
  if (bits & 4) return Mod::Ctrl;
  if (bits & 2) return Mod::Alt;
  if (bits & 1) return Mod::Shift;
  return Mod::None;
}

enum class NavKey { Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del };

std::string NavigationKey(NavKey key, Mod mod) {
  struct Codes { int plain, ctrl, alt; };
  static constexpr std::array<Codes, 10> kCodes{{
      {72, 141, 152}, {80, 145, 160}, {75, 115, 155}, {77, 116, 157}, {71, 119, 151},
      {79, 117, 159}, {73, 132, 153}, {81, 118, 161}, {82, 146, 162}, {83, 147, 163},
  }};
  const Codes& c = kCodes[static_cast<int>(key)];
  if (mod == Mod::Ctrl) return Extended(c.ctrl);
  if (mod == Mod::Alt) return Extended(c.alt);
  return Extended(c.plain);  // Shift does not change these on a PC either
}

std::string FunctionKey(int n, Mod mod) {
  if (n >= 11) {
    const int base = n == 11 ? 133 : 134;
    switch (mod) {
      case Mod::Shift: return Extended(base + 2);
      case Mod::Ctrl: return Extended(base + 4);
      case Mod::Alt: return Extended(base + 6);
      case Mod::None: return Extended(base);
    }
  }
  switch (mod) {
    case Mod::Shift: return Extended(84 + n - 1);
    case Mod::Ctrl: return Extended(94 + n - 1);
    case Mod::Alt: return Extended(104 + n - 1);
    case Mod::None: break;
  }
  return Extended(59 + n - 1);
}

// A final letter shared by CSI and SS3 sequences; empty when it means no key.
std::string LetterKey(char final, Mod mod) {
  switch (final) {
    case 'A': return NavigationKey(NavKey::Up, mod);
    case 'B': return NavigationKey(NavKey::Down, mod);
    case 'C': return NavigationKey(NavKey::Right, mod);
    case 'D': return NavigationKey(NavKey::Left, mod);
    case 'H': return NavigationKey(NavKey::Home, mod);
    case 'F': return NavigationKey(NavKey::End, mod);
    case 'P': return FunctionKey(1, mod);
    case 'Q': return FunctionKey(2, mod);
    case 'R': return FunctionKey(3, mod);
    case 'S': return FunctionKey(4, mod);
    case 'Z': return std::string{'\0', '\x0F'};  // Shift+Tab
    default: return {};
  }
}

std::string TildeKey(int number, Mod mod) {
  switch (number) {
    case 1: case 7: return NavigationKey(NavKey::Home, mod);
    case 2: return NavigationKey(NavKey::Ins, mod);
    case 3: return NavigationKey(NavKey::Del, mod);
    case 4: case 8: return NavigationKey(NavKey::End, mod);
    case 5: return NavigationKey(NavKey::PgUp, mod);
    case 6: return NavigationKey(NavKey::PgDn, mod);
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(number - 10, mod);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(number - 11, mod);
    case 23: return FunctionKey(11, mod);
    case 24: return FunctionKey(12, mod);
    default: return {};
  }
}

const DecodedKey kNeedMore{0, {}};
const DecodedKey kLoneEscape{1, "\x1b"};

// Parameters "n" or "n;m" of a CSI sequence; false for anything else (private modes, mouse).
bool SplitParams(std::string_view params, int& first, int& second) {
  first = 1;
  second = 1;
  if (params.empty()) return true;
  int* target = &first;
  bool any = false;
  int value = 0;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 1000);
      any = true;
    } else if (c == ';' && target == &first) {
      if (any) first = value;
      target = &second;
      value = 0;
      any = false;
    } else {
      return false;
    }
  }
  if (any) *target = value;
  return true;
}

DecodedKey DecodeCsi(std::string_view in, bool more) {
  // The Linux console sends F1..F5 as ESC [ [ A..E.
  if (in.size() >= 3 && in[2] == '[') {
    if (in.size() < 4) return more ? kNeedMore : kLoneEscape;
    const char c = in[3];
    if (c >= 'A' && c <= 'E') return {4, FunctionKey(c - 'A' + 1, Mod::None)};
    return {4, {}};
  }
  std::size_t i = 2;
  while (i < in.size() && static_cast<unsigned char>(in[i]) >= 0x30 && static_cast<unsigned char>(in[i]) <= 0x3F) ++i;
  const std::size_t paramsEnd = i;
  while (i < in.size() && static_cast<unsigned char>(in[i]) >= 0x20 && static_cast<unsigned char>(in[i]) <= 0x2F) ++i;
  if (i == in.size()) return more ? kNeedMore : kLoneEscape;
  const unsigned char final = static_cast<unsigned char>(in[i]);
  if (final < 0x40 || final > 0x7E) return {i, {}};  // broken off; the odd byte is read anew
  const DecodedKey none{i + 1, {}};
  if (paramsEnd != i) return none;  // intermediate bytes: no key sends those
  int first = 1;
  int second = 1;
  if (!SplitParams(in.substr(2, paramsEnd - 2), first, second)) return none;
  if (final == '~') return {i + 1, TildeKey(first, ModifierOf(second))};
  return {i + 1, LetterKey(static_cast<char>(final), ModifierOf(second))};
}

DecodedKey DecodeSs3(std::string_view in, bool more) {
  std::size_t i = 2;
  int modifier = 0;
  // Some terminals put the modifier here: ESC O 2 P is Shift+F1.
  while (i < in.size() && in[i] >= '0' && in[i] <= '9') {
    modifier = std::min(modifier * 10 + (in[i] - '0'), 1000);
    ++i;
  }
  if (i == in.size()) return more ? kNeedMore : kLoneEscape;
  const char final = in[i];
  const DecodedKey none{i + 1, {}};
  if (final == 'M') return {i + 1, "\r"};  // keypad Enter
  // The keypad in application mode: j..y stand for * + , - . / 0..9.
  if (final >= 'j' && final <= 'y') return {i + 1, std::string(1, static_cast<char>(final - 'j' + '*'))};
  std::string keys = LetterKey(final, ModifierOf(modifier));
  if (keys.empty()) return none;
  return {i + 1, keys};
}

DecodedKey DecodeEscape(std::string_view in, bool more) {
  if (in.size() == 1) return more ? kNeedMore : kLoneEscape;
  if (in[1] == '[') return DecodeCsi(in, more);
  if (in[1] == 'O') {
    if (in.size() == 2) return more ? kNeedMore : kLoneEscape;
    return DecodeSs3(in, more);
  }
  // Escape followed by an ordinary key: two keys.
  return kLoneEscape;
}

// Letters a PC keyboard types in code page 437.
int Cp437Letter(char32_t ch) {
  struct Pair { char32_t ch; int code; };
  static constexpr std::array<Pair, 34> kLetters{{
      {U'Ç', 128}, {U'ü', 129}, {U'é', 130}, {U'â', 131}, {U'ä', 132}, {U'à', 133}, {U'å', 134},
      {U'ç', 135}, {U'ê', 136}, {U'ë', 137}, {U'è', 138}, {U'ï', 139}, {U'î', 140}, {U'ì', 141},
      {U'Ä', 142}, {U'Å', 143}, {U'É', 144}, {U'æ', 145}, {U'Æ', 146}, {U'ô', 147}, {U'ö', 148},
      {U'ò', 149}, {U'û', 150}, {U'ù', 151}, {U'ÿ', 152}, {U'Ö', 153}, {U'Ü', 154}, {U'á', 160},
      {U'í', 161}, {U'ó', 162}, {U'ú', 163}, {U'ñ', 164}, {U'Ñ', 165}, {U'ß', 225},
  }};
  for (const Pair& p : kLetters) {
    if (p.ch == ch) return p.code;
  }
  return -1;
}

DecodedKey DecodeUtf8(std::string_view in, bool more) {
  const unsigned char b = static_cast<unsigned char>(in[0]);
  std::size_t need = 0;
  if (b >= 0xC2 && b <= 0xDF) need = 2;
  else if (b >= 0xE0 && b <= 0xEF) need = 3;
  else if (b >= 0xF0 && b <= 0xF4) need = 4;
  const DecodedKey asByte{1, std::string(1, static_cast<char>(b))};
  if (need == 0) return asByte;
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= in.size()) return more ? kNeedMore : asByte;
    if ((static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) return asByte;
  }
  char32_t ch = b & (0xFF >> (need + 1));
  for (std::size_t i = 1; i < need; ++i) ch = (ch << 6) | (static_cast<unsigned char>(in[i]) & 0x3F);
  const int code = Cp437Letter(ch);
  if (code < 0) return {need, {}};  // no key of a PC keyboard
  return {need, std::string(1, static_cast<char>(code))};
}

// --- Full screen ---------------------------------------------------------------------

void DrawCells(const std::vector<Cell>& cells, int rows) {
  const int drawRows = std::min(rows, S.rows);
  const int drawCols = std::min(kModelColumns, S.termColumns);
  if (S.shownRows != rows || S.shown.size() != cells.size()) {
    S.shown.assign(cells.size(), kUnknownCell);
    S.shownRows = rows;
  }
  int atRow = -1;
  int atCol = -1;
  for (int r = 0; r < drawRows; ++r) {
    for (int c = 0; c < drawCols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * kModelColumns + static_cast<std::size_t>(c);
      if (i >= cells.size() || cells[i] == S.shown[i]) continue;
      if (atRow != r || atCol != c) Emit(Param(S.caps.cup, r, c));
      SetLook(ScreenLook(cells[i].attr), false);
      std::string glyph;
      AppendUtf8(glyph, Printable(cells[i].ch));
      Emit(glyph);
      S.shown[i] = cells[i];
      atRow = r;
      atCol = c + 1;
    }
  }
}

void RedrawAfterResume() {
  gRedrawPending = 0;
  if (!S.fullScreen || S.capture != nullptr) return;
  S.look = kDefaultLook;
  std::vector<Cell> cells = S.shown;
  S.shown.assign(cells.size(), kUnknownCell);
  DrawCells(cells, S.shownRows);
  Emit(Param(S.caps.cup, S.cursorRow - 1, S.cursorCol - 1));
  TtyFlush();
}

}  // namespace

// --- Sink decision ---------------------------------------------------------------------

void Init() {
  const bool installed = S.handlersInstalled;
  S = Console{};
  S.handlersInstalled = installed;
  S.ready = true;
  S.inputIsTerminal = isatty(STDIN_FILENO) == 1;
  const char* noColour = std::getenv("NO_COLOR");
  S.noColour = noColour != nullptr && *noColour != '\0';
  if (isatty(gScreenFd) == 1) {
    S.sink = Sink::Terminal;
    S.caps = LoadCaps(std::getenv("TERM"));
    S.colour = !S.noColour && S.caps.colours >= 8 && !S.caps.setaf.empty();
    winsize ws{};
    int rows = 0;
    if (ioctl(gScreenFd, TIOCGWINSZ, &ws) == 0) {
      rows = ws.ws_row;
      if (ws.ws_col > 0) S.termColumns = ws.ws_col;
    }
    if (rows <= 0) rows = 25;
    S.rows = std::clamp(rows, 1, kMaxRows);
  }
  if (S.sink == Sink::Terminal || S.inputIsTerminal) InstallSignalHandlers();
  // A reader of plain output that went away stops the output, not the run:
  // the remaining work is done and the exit status stays what it is.
  if (S.sink == Sink::Plain) signal(SIGPIPE, SIG_IGN);
  PrepareSignalState();
}

void ScreenToStandardError() {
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
    S.ready = false;
    Init();
    S.scripted = scripted;
    S.script = script;
    S.scriptPos = pos;
    return;
  }
  EnsureInit();
  TtyFlush();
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

void ScriptKeysForTests(const std::string& keys) {
  EnsureInit();
  S.scripted = true;
  S.script = keys;
  S.scriptPos = 0;
  S.keys.clear();
  S.undecoded.clear();
}

// --- Teletype ----------------------------------------------------------------------------

void TtyPut(char32_t ch, std::uint8_t attr) {
  EnsureInit();
  std::string glyph;
  AppendUtf8(glyph, Printable(ch));
  if (S.sink == Sink::Plain) {
    Emit(glyph);
    S.lineHasText = true;
    return;
  }
  if (S.fullScreen) return;  // the alternate screen shows the model through Present
  SetLook(LineLook(attr), true);
  Emit(glyph);
  ++S.column;
}

void TtyCarriageReturn() {
  if (!IsTerminal() || S.fullScreen) return;
  Emit(S.caps.cr);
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
  if (S.column > 1) Emit(Param(S.caps.hpa, S.column - 1));
}

void TtyBell() {
  if (!IsTerminal()) return;
  Emit(S.caps.bel.empty() ? "\a" : S.caps.bel);
}

void TtyBackspace() {
  if (!IsTerminal() || S.fullScreen || S.column <= 1) return;
  Emit(S.caps.cub1.empty() ? "\b" : S.caps.cub1);
  --S.column;
}

void TtyClearToEndOfLine() {
  if (!IsTerminal() || S.fullScreen) return;
  DefaultLook();
  Emit(S.caps.el);
}

void TtyCursorUp(int n) {
  if (!IsTerminal() || S.fullScreen || n <= 0) return;
  if (!S.caps.cuu.empty()) {
    Emit(Param(S.caps.cuu, n));
  } else {
    for (int i = 0; i < n; ++i) Emit(S.caps.cuu1);
  }
}

void TtyCursorDown(int n) {
  // cud1 is a line feed on most terminals and would scroll; only cud stops at the bottom.
  if (!IsTerminal() || S.fullScreen || n <= 0) return;
  Emit(Param(S.caps.cud, n));
}

void TtyCursorToColumn(int col) {
  if (!IsTerminal() || S.fullScreen) return;
  col = std::max(col, 1);
  if (!S.caps.hpa.empty()) {
    Emit(Param(S.caps.hpa, col - 1));
  } else {
    Emit(S.caps.cr);
    if (col > 1) Emit(Param(S.caps.cuf, col - 1));
  }
  S.column = col;
}

void TtyWrap() {
  if (!IsTerminal() || S.fullScreen) return;
  DefaultLook();
  Emit(S.caps.cr);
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
  Emit(S.caps.cr);
  DefaultLook();
  Emit(S.caps.el);
  S.column = 1;
}

void TtyFlush() {
  EnsureInit();
  if (S.sink == Sink::Terminal && !S.fullScreen) DefaultLook();
  if (S.capture != nullptr || S.pending.empty()) return;
  WriteAll(S.pending.data(), S.pending.size());
  S.pending.clear();
}

void SetCursorStyle(CursorStyle style) {
  EnsureInit();
  S.style = style;
  ApplyCursor();
  if (!S.fullScreen) TtyFlush();
}

// --- Full screen -----------------------------------------------------------------------------

void BeginFullScreen() {
  if (!IsTerminal() || S.fullScreen) return;
  DefaultLook();
  Emit(S.caps.smcup);
  Emit(S.caps.clear);
  S.fullScreen = true;
  S.shown.clear();
  S.shownRows = 0;
  S.presentVisible = true;
  EnterRaw();  // keys typed while the view is up must not echo into it
  PrepareSignalState();
}

void EndFullScreen() {
  if (!IsTerminal() || !S.fullScreen) return;
  Emit(S.caps.sgr0);
  S.look = kDefaultLook;
  if (S.termBlock) Emit(Param(S.caps.ss, 0));
  if (S.termHidden) Emit(S.caps.cnorm);
  S.termBlock = false;
  S.termHidden = false;
  Emit(S.caps.rmcup);
  S.fullScreen = false;
  S.shown.clear();
  S.shownRows = 0;
  LeaveRaw();
  ApplyCursor();  // the line-mode cursor as it was
  TtyFlush();
}

bool InFullScreen() {
  EnsureInit();
  return S.fullScreen;
}

void Present(const std::vector<Cell>& cells, int rows, int cursorCol, int cursorRow, bool cursorVisible) {
  if (!IsTerminal() || !S.fullScreen) return;
  // No cursor flicker while cells are drawn.
  const bool changed = S.shownRows != rows || S.shown != cells;
  if (changed && !S.termHidden && !S.caps.civis.empty()) {
    Emit(S.caps.civis);
    S.termHidden = true;
  }
  if (changed) DrawCells(cells, rows);
  const int row = std::clamp(cursorRow, 1, std::max(1, std::min(rows, S.rows)));
  const int col = std::clamp(cursorCol, 1, kModelColumns);
  Emit(Param(S.caps.cup, row - 1, col - 1));
  S.cursorRow = row;
  S.cursorCol = col;
  S.presentVisible = cursorVisible;
  ApplyCursor();
  TtyFlush();
}

// --- Keyboard ------------------------------------------------------------------------------------

bool KeyWaiting() {
  EnsureInit();
  if (S.scripted) return S.scriptPos < S.script.size();
  if (S.keys.empty()) GatherKeys(false);
  return !S.keys.empty();
}

std::uint8_t ReadKeyByte() {
  EnsureInit();
  TtyFlush();
  if (S.scripted) {
    if (S.scriptPos >= S.script.size()) return 27;
    return static_cast<std::uint8_t>(S.script[S.scriptPos++]);
  }
  if (S.keys.empty()) GatherKeys(true);
  if (S.keys.empty()) return 27;  // the input has ended: Escape, every time
  const std::uint8_t b = static_cast<std::uint8_t>(S.keys.front());
  S.keys.erase(0, 1);
  return b;
}

bool KeyInputEnded() {
  EnsureInit();
  if (S.scripted) return S.scriptPos >= S.script.size();
  return S.keys.empty() && S.inputEnded;
}

DecodedKey DecodeTerminalKey(std::string_view input, bool more) {
  if (input.empty()) return kNeedMore;
  const unsigned char b = static_cast<unsigned char>(input[0]);
  if (b == 0x1B) return DecodeEscape(input, more);
  if (b == '\r' || b == '\n') return {1, "\r"};
  if (b == 0x7F) return {1, "\b"};
  if (b == 0) return {1, Extended(3)};  // Ctrl+@, as the PC sends Ctrl+2
  if (b < 0x80) return {1, std::string(1, static_cast<char>(b))};
  return DecodeUtf8(input, more);
}

void Bell() {
  if (!IsTerminal()) return;
  Emit(S.caps.bel.empty() ? "\a" : S.caps.bel);
  TtyFlush();
}

void Shutdown() {
  if (!S.ready) return;
  if (S.sink == Sink::Terminal) {
    EndFullScreen();
    DefaultLook();
    if (S.termBlock) Emit(Param(S.caps.ss, 0));
    if (S.termHidden) Emit(S.caps.cnorm);
    S.termBlock = false;
    S.termHidden = false;
    S.style = CursorStyle::Underline;
  }
  TtyFlush();
  LeaveRaw();
  PrepareSignalState();
}

}  // namespace platform::console
