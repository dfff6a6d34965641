// Giving the terminal back from a signal handler: the bytes that restore it
// are prepared beforehand, so a handler only writes them and resets the mode.
// A change of the terminal's size is noted here and wakes the key wait.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/console_internal.h"

namespace platform::console::detail {

volatile sig_atomic_t gScreenFd = STDOUT_FILENO;
volatile sig_atomic_t gRedrawPending = 0;
volatile sig_atomic_t gResizePending = 0;

namespace {

char gRestore[512];
volatile sig_atomic_t gRestoreLen = 0;
char gResume[512];
volatile sig_atomic_t gResumeLen = 0;
termios gSavedTermios{};
termios gRawTermios{};
volatile sig_atomic_t gRawOn = 0;
int gWakePipe[2] = {-1, -1};
bool gFatalHandlersInstalled = false;

constexpr std::size_t kPlainBufferSize = 64 * 1024;
char gPlain[kPlainBufferSize];
volatile sig_atomic_t gPlainLength = 0;

void SetPrepared(char* buf, std::size_t size, volatile sig_atomic_t& len, const std::string& s) {
  len = 0;
  const std::size_t n = std::min(s.size(), size);
  std::memcpy(buf, s.data(), n);
  len = static_cast<sig_atomic_t>(n);
}


// What gives the user's terminal back from the current state.
std::string RestoreSequence() {
  std::string s = Padded(S.caps.sgr0);
  if (S.termBlock) s += Padded(Param(S.caps.ss, 0));
  if (S.termHidden) s += Padded(S.caps.cnorm);
  if (S.fullScreen) s += Padded(S.caps.rmcup);
  return s;
}

std::string ResumeSequence() {
  std::string s;
  if (S.fullScreen) s += Padded(S.caps.smcup) + Padded(S.caps.clear);
  if (S.termHidden) s += Padded(S.caps.civis);
  return s;
}

void RestoreFromSignal() {
  if (gRawOn) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
  if (gRestoreLen > 0) WriteAll(gRestore, static_cast<std::size_t>(gRestoreLen));
}

void OnFatalSignal(int sig) {
  PlainFlush();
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

void Wake() {
  if (gWakePipe[1] < 0) return;
  const char b = 1;
  [[maybe_unused]] const ssize_t n = ::write(gWakePipe[1], &b, 1);  // a full pipe is awake already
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
  Wake();
  errno = savedErrno;
}

void OnResize(int) {
  const int savedErrno = errno;
  gResizePending = 1;
  Wake();
  errno = savedErrno;
}

void OpenWakePipe() {
  if (pipe(gWakePipe) != 0) {
    gWakePipe[0] = gWakePipe[1] = -1;
    return;
  }
  for (int fd : gWakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);  // a child program gets no part of it
  }
}

}  // namespace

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

void PlainAppend(std::string_view s) {
  if (static_cast<std::size_t>(gPlainLength) + s.size() > kPlainBufferSize) PlainFlush();
  if (s.size() >= kPlainBufferSize) {
    WriteAll(s.data(), s.size());
    return;
  }
  std::memcpy(gPlain + gPlainLength, s.data(), s.size());
  // Counted only once copied: a handler never writes bytes not yet there.
  gPlainLength = static_cast<sig_atomic_t>(gPlainLength + static_cast<sig_atomic_t>(s.size()));
}

void PlainFlush() {
  // Taken first, so that a signal during the write cannot write it twice.
  const sig_atomic_t n = gPlainLength;
  gPlainLength = 0;
  if (n > 0) WriteAll(gPlain, static_cast<std::size_t>(n));
}

void PrepareSignalState() {
  if (S.capture != nullptr || S.sink != Sink::Terminal) {
    gRestoreLen = 0;
    gResumeLen = 0;
  } else {
    SetPrepared(gRestore, sizeof gRestore, gRestoreLen, RestoreSequence());
    SetPrepared(gResume, sizeof gResume, gResumeLen, ResumeSequence());
  }
  gRawOn = S.rawOn ? 1 : 0;
}

void SetSignalTermios(const termios& saved, const termios& raw) {
  gSavedTermios = saved;
  gRawTermios = raw;
}

void InstallFatalSignalHandlers() {
  if (gFatalHandlersInstalled) return;
  gFatalHandlersInstalled = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGPIPE}) {
    struct sigaction old{};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // keep what the caller chose to ignore
    struct sigaction sa{};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

void InstallSignalHandlers() {
  if (S.handlersInstalled) return;
  S.handlersInstalled = true;
  InstallFatalSignalHandlers();
  InstallStopHandler();
  OpenWakePipe();
  struct sigaction sa{};
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  std::atexit([] { Shutdown(); });
}

int WakeFd() { return gWakePipe[0]; }

void DrainWake() {
  if (gWakePipe[0] < 0) return;
  char buf[64];
  while (::read(gWakePipe[0], buf, sizeof buf) > 0) {
  }
}

bool QueryTerminalSize(int& rows, int& columns) {
  winsize ws{};
  if (ioctl(gScreenFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  columns = ws.ws_col;
  return true;
}

}  // namespace platform::console::detail
