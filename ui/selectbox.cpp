// The selection box. A run keeps only the visible range; item texts are asked
// for line by line as they are drawn, so a list may be as long as a file.
#include "ui/selectbox.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/scrstack.h"
#include "support/cp437.h"
#include "support/strings.h"
#include "support/xerror.h"
#include "ui/selectbox_internal.h"
#include "ui/windows.h"

namespace xSBox {

using namespace detail;

namespace detail {

BoxState box;

// Full and single-line redraw share the cut, so a line shows the same
// however it came onto the screen.
void DrawItem(const Run& r, std::int64_t item, bool withBar) {
  if (item < r.top || item > r.bottom) return;
  const int row = static_cast<int>(item - r.top + 1);
  if (r.sideways) {
    DrawViewLine(r, row, r.text, (*r.itemText)(static_cast<std::int32_t>(item)), item == r.lastHit ? lastSearch : "");
    return;
  }
  DrawItemLine(row, withBar ? box.bar : r.text, CutItemText(r, item));
}

void FullRedraw(const Run& r) {
  for (std::int64_t i = r.top; i <= r.bottom; ++i) DrawItem(r, i, r.select && i == r.current);
}

namespace {

void PutBarChar(const Run& r, int row, unsigned char c) {
  xCrt::PutText(r.barColumn, row, box.scroll.fg, box.scroll.bg, std::string(1, static_cast<char>(c)));
}

}  // namespace

void UpdateScrollBar(Run& r, bool firstDrawing) {
  if (!r.longList || r.v < 1) return;
  const int track = r.v - 2;
  if (track > 1) {
    if (firstDrawing) {
      for (int row = 2; row <= r.v - 1; ++row) PutBarChar(r, row, box.trackChar);
      r.lastThumb = 0;
    }
    const double span = static_cast<double>(r.n - r.first);
    double t = span > 0 ? static_cast<double>(r.current) / span * track : track;
    t = std::clamp(t, 1.0, static_cast<double>(track));
    const int thumb = static_cast<int>(std::lround(t));
    if (thumb != r.lastThumb) {
      PutBarChar(r, thumb + 1, box.thumbChar);
      if (r.lastThumb != 0) PutBarChar(r, r.lastThumb + 1, box.trackChar);
      r.lastThumb = thumb;
    }
  }
  const int up = r.top > r.first ? 1 : 0;
  if (firstDrawing || up != r.upState) {
    PutBarChar(r, 1, up ? box.moreAbove : box.endChar);
    r.upState = up;
  }
  const int down = r.bottom < r.n ? 1 : 0;
  if (firstDrawing || down != r.downState) {
    PutBarChar(r, r.v, down ? box.moreBelow : box.endChar);
    r.downState = down;
  }
}

}  // namespace detail

namespace {

constexpr std::size_t kMaxExitKeys = 20;
constexpr std::size_t kMaxKeyDescription = 25;
constexpr std::size_t kMaxHelpLine = 100;

// Key texts as KeyWait delivers them: "@" and the scan code for extended keys.
const std::string kKeyCtrlQ = "\x11";
const std::string kKeyDown = "@P";
const std::string kKeyUp = "@H";
const std::string kKeyPgUp = "@I";
const std::string kKeyPgDn = "@Q";
const std::string kKeyHome = "@G";
const std::string kKeyEnd = "@O";
const std::string kKeyF1 = "@;";
const std::string kKeyF3 = "@=";
const std::string kKeyF7 = "@A";
const std::string kKeySearch = "/";
const std::string kKeyNext = "n";
// The viewer's further keys.
const std::string kKeyQuit = "q";
const std::string kKeyPageDown = " ";
const std::string kKeyPageUp = "b";
const std::string kKeyFirst = "g";
const std::string kKeyLast = "G";
const std::string kKeyLineDown = "j";
const std::string kKeyLineUp = "k";
const std::string kKeyLeft = "@K";
const std::string kKeyRight = "@M";
const std::string kKeyFirstColumn = "0";
const std::string kKeyShiftHome = std::string("@") + static_cast<char>(platform::console::kScanShiftHome);
const std::string kKeySearchBack = "?";
const std::string kKeyShiftF7 = "@Z";
const std::string kKeyPrevious = "N";
const std::string kKeyShiftF3 = "@V";

// The last run, as BoxPicture keeps it.
Run lastRun;
ItemTextFunction lastItemText;

// The inner console window scrolls; only the line that comes in is drawn.
void ScrollListUp(const Run& r) {
  xCrt::GotoXY(1, 1);
  xCrt::DeleteLine();
  DrawItem(r, r.bottom, r.select);
}

void ScrollListDown(const Run& r) {
  xCrt::GotoXY(1, 1);
  xCrt::InsertLine();
  DrawItem(r, r.top, r.select);
}

// Returns true when the key left every visible line drawn as it must be.
bool MoveDown(Run& r) {
  if (r.current < r.bottom) {
    r.current = r.select ? r.current + 1 : r.bottom;
    return false;
  }
  if (r.bottom >= r.n) return false;
  if (r.select) DrawItem(r, r.current, false);
  ++r.top;
  ++r.bottom;
  ++r.current;
  ScrollListUp(r);
  return true;
}

bool MoveUp(Run& r) {
  if (r.current > r.top) {
    r.current = r.select ? r.current - 1 : r.top;
    return false;
  }
  if (r.top <= r.first) return false;
  if (r.select) DrawItem(r, r.current, false);
  --r.top;
  --r.bottom;
  --r.current;
  ScrollListDown(r);
  return true;
}

void PageDown(Run& r) {
  if (r.bottom + r.v > r.n && r.bottom != r.n) {
    r.current = r.current + r.v <= r.n ? r.current + r.v - 2 : r.n;
    r.top = r.n - r.v + 1;
    r.bottom = r.n;
    // The page may have moved past the current item; keep it on the screen.
    r.current = std::clamp(r.current, r.top, r.bottom);
  } else if (r.bottom + r.v <= r.n) {
    // The last row of the old page becomes the first of the new one.
    r.top += r.v - 1;
    r.bottom += r.v - 1;
    r.current += r.v - 1;
  } else {
    r.current = r.n;
  }
  FullRedraw(r);
}

void PageUp(Run& r) {
  if (r.top - r.v < r.first && r.top != r.first) {
    r.current = r.top = r.first;
    r.bottom = r.first + r.v - 1;
    FullRedraw(r);
  } else if (r.top - r.v >= r.first) {
    r.top -= r.v - 1;
    r.bottom -= r.v - 1;
    r.current -= r.v - 1;
    FullRedraw(r);
  }
}

void HandleKey(Run& r, const std::string& key) {
  if (r.n < 1 || r.v < 1) return;
  const std::int64_t before = r.current;
  bool linesDone = false;
  if (key == kKeyDown) {
    linesDone = MoveDown(r);
  } else if (key == kKeyUp) {
    linesDone = MoveUp(r);
  } else if (key == kKeyPgDn) {
    PageDown(r);
    linesDone = true;
  } else if (key == kKeyPgUp) {
    PageUp(r);
    linesDone = true;
  } else if (key == kKeyHome) {
    r.first = 1;
    r.top = r.current = 1;
    r.bottom = r.v;
    if (!r.select) r.current = r.bottom;
    FullRedraw(r);
    linesDone = true;
  } else if (key == kKeyEnd || key == kKeyCtrlQ) {
    r.current = r.n;
    r.top = r.n - r.v + 1;
    r.bottom = r.n;
    FullRedraw(r);
    linesDone = true;
  }
  // F1 and the letters G, S and W are accepted and do nothing.
  if (r.select && !linesDone && r.current != before && r.current >= r.top && r.current <= r.bottom) {
    DrawItem(r, before, false);
    DrawItem(r, r.current, true);
  }
  UpdateScrollBar(r, false);
}

// Puts the whole box on the screen: the window, every visible item, the help
// line and the scroll bar.
void DrawBox(Run& r, bool open) {
  if (open) xWin::OpenWin(r.window, "");
  xWin::SetRawColours(r.text.fg, r.text.bg);
  FullRedraw(r);
  xCrt::PutMarked(1, r.v + 1, r.helpFg, r.helpBg, r.helpHi, r.helpText);
  r.upState = r.downState = -1;
  UpdateScrollBar(r, true);
  DrawStatusLine(r);
}

// The rows the window offers now decide the visible range again: the current
// item stays in view (in a browse run the top item is where the view stands,
// so it stays where it is while the list allows).
void FitToWindow(Run& r) {
  // A browse run's hidden current item sits on the bottom row after a move
  // down; it stays on the bottom row, so the scroll bar does not jump.
  const bool onBottomRow = !r.select && r.current == r.bottom && r.current != r.top;
  const int inner = std::max(0, xWin::xGetWinKoord(xWin::kHeight, r.window) - 1);
  r.v = static_cast<int>(std::min<std::int64_t>(r.n, inner));
  r.longList = r.n > inner;
  // A short list gets a box just high enough.
  xWin::xSetWinKoord(xWin::kHeight, r.window, r.v + 1);
  if (r.n < 1) return;
  if (r.select) {
    if (r.current < r.top) r.top = r.current;
    if (r.current > r.top + r.v - 1) r.top = r.current - r.v + 1;
  }
  r.top = std::max<std::int64_t>(r.top, 1);
  r.bottom = r.top + r.v - 1;
  if (r.bottom > r.n) {
    r.top = std::max<std::int64_t>(1, r.n - r.v + 1);
    r.bottom = r.n;
  }
  r.current = onBottomRow ? r.bottom : std::clamp(r.current, r.top, r.bottom);
}

// Sideways by half the line width; Right only while a visible line goes on.
bool ScrollSideways(Run& r, const std::string& key) {
  const int half = std::max(1, r.lineWidth / 2);
  int column = r.column;
  if (key == kKeyLeft) column = std::max(0, r.column - half);
  if (key == kKeyFirstColumn || key == kKeyShiftHome) column = 0;
  if (key == kKeyRight) {
    for (std::int64_t i = r.top; i <= r.bottom; ++i) {
      if (LineIsCut(r, (*r.itemText)(static_cast<std::int32_t>(i)), r.column)) {
        column = r.column + half;
        break;
      }
    }
  }
  if (column == r.column) return false;
  r.column = column;
  FullRedraw(r);
  return true;
}

// A viewer key as the designed key that does the same; j and k move the view
// itself in a browse run, whichever row the hidden current item is on.
std::string DesignedKey(Run& r, const std::string& key) {
  if (key == kKeyPageDown) return kKeyPgDn;
  if (key == kKeyPageUp) return kKeyPgUp;
  if (key == kKeyFirst) return kKeyHome;
  if (key == kKeyLast) return kKeyEnd;
  if (key == kKeyLineDown) {
    if (!r.select) r.current = r.bottom;
    return kKeyDown;
  }
  if (key == kKeyLineUp) {
    if (!r.select) r.current = r.top;
    return kKeyUp;
  }
  return key;
}

bool IsExitKey(unsigned char c) {
  const unsigned char upper = xConvert::UpCaseChar(c);
  return std::any_of(box.exitKeys.begin(), box.exitKeys.end(), [upper](const ExitKey& k) {
    return xConvert::UpCaseChar(static_cast<unsigned char>(k.key)) == upper;
  });
}

std::string AcceptedKeys(const Run& r) {
  std::string keys = kKeyCtrlQ + kKeyDown + kKeyUp + kKeyPgUp + kKeyPgDn + kKeyHome + kKeyEnd + kKeyF1 + "GgSsWw";
  if (search.find) keys += kKeySearch + kKeyF7 + kKeyNext + kKeyF3;
  if (box.viewerKeys != 0) {
    keys += kKeyQuit + kKeyPageDown + kKeyPageUp + kKeyLineDown + kKeyLineUp;
    if (r.sideways) keys += kKeyLeft + kKeyRight + kKeyFirstColumn + kKeyShiftHome;
    if (search.find) keys += kKeySearchBack + kKeyShiftF7 + kKeyPrevious + kKeyShiftF3;
  }
  for (const ExitKey& k : box.exitKeys) {
    const std::string key(1, k.key);
    keys += xConvert::LowerCase(key) + xConvert::UpperCase(key);
  }
  return keys;
}

std::int32_t RunBox(int window, std::int32_t start, std::int32_t count, const ItemTextFunction& itemText,
                    bool select) {
  if (!box.configured) xError::XError(xError::kSBox, "SetSelectAttrib vergessen !");
  Run r;
  r.window = window;
  r.select = select;
  r.itemText = &itemText;
  r.n = std::max<std::int32_t>(0, count);
  r.helpText = box.helpText;
  r.helpFg = box.helpFg;
  r.helpBg = box.helpBg;
  r.helpHi = box.helpHi;
  const int inner = std::max(0, xWin::xGetWinKoord(xWin::kHeight, window) - 1);
  r.v = static_cast<int>(std::min<std::int64_t>(r.n, inner));
  r.longList = r.n > inner;
  // A short list gets a box just high enough.
  xWin::xSetWinKoord(xWin::kHeight, window, r.v + 1);
  const int width = xWin::xGetWinKoord(xWin::kWidth, window);
  r.lineWidth = width - 3;
  r.barColumn = width - 1;   // the right frame line
  r.text = {xWin::xGetWinKoord(xWin::kTextFg, window), xWin::xGetWinKoord(xWin::kTextBg, window)};
  r.frame = {xWin::xGetWinKoord(xWin::kFrameFg, window), xWin::xGetWinKoord(xWin::kFrameBg, window)};
  r.sideways = box.viewerKeys != 0 && !select;

  // A start beyond the list would leave the current item off the screen.
  const std::int64_t startItem = std::clamp<std::int64_t>(start, 1, std::max<std::int64_t>(1, r.n));
  r.top = startItem;
  r.bottom = r.top + r.v - 1;
  if (r.bottom > r.n) {
    r.top = r.n - r.v + 1;
    r.bottom = r.n;
  }
  r.current = select || startItem != 1 ? startItem : r.bottom;
  if (r.n < 1) r.current = 0;

  DrawBox(r, box.windowOpen == 0);
  xScr::HideCursor();
  // After a change of size the window is drawn again where the owner's
  // repaint (which runs first) has put it; a window the owner opened is his.
  const bool ownWindow = box.windowOpen == 0;
  const xCrt::RepaintScope repaint([&r, ownWindow] {
    FitToWindow(r);
    DrawBox(r, ownWindow);
  });

  const std::string accepted = AcceptedKeys(r);
  const bool viewer = box.viewerKeys != 0;
  for (;;) {
    const std::string key = xKeyb::KeyWait(accepted);
    if (!key.empty() && IsExitKey(static_cast<unsigned char>(key[0]))) {
      xKeyb::FlushKeys();
      break;
    }
    if (viewer && key == kKeyQuit) {
      xKeyb::SetLastKey("\x1b");
      xKeyb::FlushKeys();
      break;
    }
    if (search.find && (key == kKeySearch || key == kKeyF7 || key == kKeyNext || key == kKeyF3)) {
      Search(r, key == kKeyNext || key == kKeyF3, false);
      continue;
    }
    if (viewer && search.find &&
        (key == kKeySearchBack || key == kKeyShiftF7 || key == kKeyPrevious || key == kKeyShiftF3)) {
      Search(r, key == kKeyPrevious || key == kKeyShiftF3, true);
      continue;
    }
    if (r.sideways && (key == kKeyLeft || key == kKeyRight || key == kKeyFirstColumn || key == kKeyShiftHome)) {
      ScrollSideways(r, key);
      DrawStatusLine(r);
      continue;
    }
    HandleKey(r, viewer ? DesignedKey(r, key) : key);
    DrawStatusLine(r);
    // An extended key's LastKey is its scan code, so an exit key "H" also ends on Up.
    if (IsExitKey(xKeyb::LastKey())) break;
  }
  lastRun = r;
  lastItemText = itemText;
  lastRun.itemText = nullptr;

  if (box.windowOpen == 0 && box.keepWindow == 0) xWin::CloseWin(window);
  xScr::SetCursorShape(10, 11);
  xScr::ShowCursor();
  return static_cast<std::int32_t>(r.current);
}

}  // namespace

void ResetSelectBox() {
  box = BoxState{};
  search = BrowseSearch{};
  lastSearch.clear();
  lastRun = Run{};
  lastItemText = nullptr;
}

void SetBoxSearch(BrowseSearch s) { search = std::move(s); }

BoxPicture LastRun() {
  BoxPicture p;
  p.window = lastRun.window;
  p.select = lastRun.select;
  p.count = static_cast<std::int32_t>(lastRun.n);
  p.top = static_cast<std::int32_t>(lastRun.top);
  p.current = static_cast<std::int32_t>(lastRun.current);
  p.itemText = lastItemText;
  p.helpText = lastRun.helpText;
  p.helpFg = lastRun.helpFg;
  p.helpBg = lastRun.helpBg;
  p.helpHi = lastRun.helpHi;
  return p;
}

void Redraw(const BoxPicture& p) {
  if (p.window == 0 || !p.itemText) return;
  Run r;
  r.window = p.window;
  r.select = p.select;
  r.itemText = &p.itemText;
  r.n = std::max<std::int32_t>(0, p.count);
  r.top = p.top;
  r.current = p.current;
  r.helpText = p.helpText;
  r.helpFg = p.helpFg;
  r.helpBg = p.helpBg;
  r.helpHi = p.helpHi;
  const int width = xWin::xGetWinKoord(xWin::kWidth, r.window);
  r.lineWidth = width - 3;
  r.barColumn = width - 1;
  r.text = {xWin::xGetWinKoord(xWin::kTextFg, r.window), xWin::xGetWinKoord(xWin::kTextBg, r.window)};
  // Only a picture: no status line of a search belongs to it.
  const BrowseSearch saved = std::exchange(search, BrowseSearch{});
  FitToWindow(r);
  DrawBox(r, true);
  search = saved;
}

void SetSelectAttrib(const SelectAttributes& look) {
  box.mode = look.mode;
  box.promptWindow = look.promptWindow;
  box.moreAbove = look.moreAbove;
  box.moreBelow = look.moreBelow;
  box.endChar = look.endChar;
  box.trackChar = look.trackChar;
  box.thumbChar = look.thumbChar;
  box.bar = {look.barFg, look.barBg};
  box.markFg = look.markFg;
  box.scroll = {look.scrollFg, look.scrollBg};
  box.configured = true;
}

void ClearExitKeys() { box.exitKeys.clear(); }

void AddExitKey(char key, std::string_view description) {
  const bool listed = std::any_of(box.exitKeys.begin(), box.exitKeys.end(),
                                  [key](const ExitKey& k) { return k.key == key; });
  if (listed || box.exitKeys.size() >= kMaxExitKeys) return;
  box.exitKeys.push_back({key, std::string(description.substr(0, kMaxKeyDescription))});
}

void SetBoxHelpLine(int fg, int bg, int hiFg, std::string_view text) {
  box.helpFg = fg;
  box.helpBg = bg;
  box.helpHi = hiFg;
  box.helpText = std::string(text.substr(0, kMaxHelpLine));
}

void SetBoxWindowOpen(int flag) { box.windowOpen = flag; }
void SetBoxKeepWindow(int flag) { box.keepWindow = flag; }
void SetBoxPlainLines(int flag) { box.plainLines = flag; }
void SetBoxViewerKeys(int flag) { box.viewerKeys = flag; }

std::int32_t ListSelect(int window, std::int32_t start, std::int32_t count, const ItemTextFunction& itemText) {
  AddExitKey('\r', "Ausw\x84hlen");
  AddExitKey('\x1b', "Abbruch");
  return RunBox(window, start, count, itemText, true);
}

std::int32_t ListBrowse(int window, std::int32_t start, std::int32_t count, const ItemTextFunction& itemText) {
  AddExitKey('\x1b', "Abbruch");
  return RunBox(window, start, count, itemText, false);
}

}  // namespace xSBox