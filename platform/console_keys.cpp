// Reading keys: raw mode while keys are read from a terminal, the bytes
// gathered and decoded, every byte one key from a non-terminal input, and
// scripted keys for tests. A wait also ends when the terminal changes size.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console_internal.h"

namespace platform::console::detail {

namespace {

// How long the rest of an escape sequence may take before a lone Escape is meant.
constexpr int kSequenceWaitMs = 40;

void DecodeUndecoded(bool more) {
  while (!S.undecoded.empty()) {
    const DecodedKey k = DecodeTerminalKey(S.undecoded, more);
    if (k.length == 0) break;
    S.keys += k.keys;
    S.undecoded.erase(0, k.length);
  }
}

// Reads what the terminal sends within timeoutMs (-1: until something comes
// or a signal wakes the wait).
bool ReadTerminalBytes(int timeoutMs) {
  pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
  const int r = poll(p, WakeFd() >= 0 ? 2 : 1, timeoutMs);
  if (WakeFd() >= 0 && r > 0 && (p[1].revents & POLLIN) != 0) DrainWake();
  if (gRedrawPending) RedrawAfterResume();
  if (r < 0) {
    if (errno != EINTR) S.inputEnded = true;
    return false;
  }
  if (r == 0 || (p[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
  char buf[256];
  const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  if (n > 0) {
    S.undecoded.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  if (n == 0 || errno != EINTR) S.inputEnded = true;  // the terminal hung up
  return false;
}

void GatherTerminalKeys(bool wait, bool stopOnResize) {
  EnterRaw();
  while (S.keys.empty() && !S.inputEnded) {
    if (!S.undecoded.empty()) {
      // An unfinished sequence: give its rest a moment; when nothing more
      // comes in time, what is there is complete (a lone Escape, say).
      DecodeUndecoded(ReadTerminalBytes(kSequenceWaitMs));
      continue;
    }
    if (stopOnResize && gResizePending) break;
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

void GatherKeys(bool wait, bool stopOnResize) {
  if (S.inputIsTerminal) {
    GatherTerminalKeys(wait, stopOnResize);
  } else {
    GatherStreamKeys(wait);
  }
}

// A scripted resize due before the next scripted key becomes pending.
void TakeScriptedResize() {
  if (gResizePending != 0) return;  // one at a time, as a terminal reports them
  for (auto it = S.scriptResizes.begin(); it != S.scriptResizes.end(); ++it) {
    if (it->at == S.scriptPos) {
      S.testRows = it->rows;
      S.testColumns = it->columns;
      gResizePending = 1;
      S.scriptResizes.erase(it);
      return;
    }
  }
}

}  // namespace

void EnterRaw() {
  // Captured or scripted runs (tests) leave the real terminal alone.
  if (!S.inputIsTerminal || S.rawOn || S.capture != nullptr || S.scripted) return;
  if (!S.savedValid) {
    if (tcgetattr(STDIN_FILENO, &S.saved) != 0) return;
    S.savedValid = true;
  }
  termios raw = S.saved;
  // Keep ISIG so Ctrl+C still ends the program (the handlers restore the terminal);
  // without IXON Ctrl+Q reaches the program as a key.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  SetSignalTermios(S.saved, raw);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) S.rawOn = true;
  PrepareSignalState();
}

void LeaveRaw() {
  if (!S.rawOn) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &S.saved);
  S.rawOn = false;
  PrepareSignalState();
}

}  // namespace platform::console::detail

namespace platform::console {

using namespace detail;

void ScriptKeysForTests(const std::string& keys) {
  EnsureInit();
  S.scripted = true;
  S.script = keys;
  S.scriptPos = 0;
  S.scriptResizes.clear();
  S.keys.clear();
  S.undecoded.clear();
}

void ScriptResizeForTests(std::size_t beforeKey, int rows, int columns) {
  EnsureInit();
  S.scriptResizes.push_back({beforeKey, rows, columns});
}

bool KeyWaiting() {
  EnsureInit();
  if (S.scripted) {
    TakeScriptedResize();
    return gResizePending == 0 && S.scriptPos < S.script.size();
  }
  if (S.keys.empty()) GatherKeys(false, false);
  return !S.keys.empty();
}

bool WaitForKey() {
  EnsureInit();
  Flush();
  if (S.scripted) {
    TakeScriptedResize();
    return gResizePending == 0;
  }
  if (S.keys.empty()) GatherKeys(true, true);
  return !S.keys.empty() || S.inputEnded || gResizePending == 0;
}

std::uint8_t ReadKeyByte() {
  EnsureInit();
  Flush();
  if (S.scripted) {
    if (S.scriptPos >= S.script.size()) return 27;
    return static_cast<std::uint8_t>(S.script[S.scriptPos++]);
  }
  if (S.keys.empty()) GatherKeys(true, false);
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

}  // namespace platform::console
