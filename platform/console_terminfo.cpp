// The terminal's capabilities from terminfo, and the terminal library's own
// output routine for them, so that padding and delays are handled the way
// the entry asks instead of reaching the screen as "$<5>".
#include <unistd.h>

#include "platform/console_internal.h"

// terminfo defines a macro for every capability name (lines, columns, bell ...);
// nothing below uses such a name.
#include <term.h>

namespace platform::console::detail {

namespace {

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

// tputs hands its bytes to a plain function; this is where they collect.
std::string* gPaddedOut = nullptr;

int CollectByte(int c) {
  gPaddedOut->push_back(static_cast<char>(c));
  return c;
}

}  // namespace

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

std::string Padded(const std::string& cap) {
  std::string out;
  if (cap.empty()) return out;
  gPaddedOut = &out;
  tputs(cap.c_str(), 1, CollectByte);
  gPaddedOut = nullptr;
  return out;
}

}  // namespace platform::console::detail
