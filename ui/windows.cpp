// The window registry: records, frames, titles and drop shadows. Windows are
// drawn straight into the screen model; closing one leaves the desktop
// pattern, and callers that need the old screen back use the save stack.
#include "ui/windows.h"

#include <algorithm>
#include <array>

#include "screen/screen.h"
#include "support/cp437.h"
#include "support/strings.h"
#include "support/xerror.h"

namespace xWin {
namespace {

// Keeps a fixed table of window records in one shared registry and paints them by number. AddWin
// only fills the next record. OpenWin does the drawing: it clears the outer rectangle, calls
// DrawFrame, then DrawTitle, which leaves the console window on the inner area, and last adds the
// shadow and clears the inside in the text colours. CloseWin covers the rectangle with the desktop
// and takes the shadow back from the saves OpenWin left in the record. Setters change stored
// values only, so a change shows at the next drawing.
constexpr std::size_t kMaxTitle = 79;

// Geometry and colours are held as bytes because Field hands out one pointer type for all of them.
// The height is the distance from top to bottom frame line, so the window takes height + 1 rows.
struct WindowRecord {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t height = 0;
  std::uint8_t width = 0;
  std::uint8_t frameStyle = 0;
  std::uint8_t frameFg = 0;
  std::uint8_t frameBg = 0;
  std::uint8_t titleMode = 0;
  std::uint8_t textFg = 0;
  std::uint8_t textBg = 0;
  std::string title;
  xCrt::ShadowSave bottomSave;
  xCrt::ShadowSave rightSave;
};

// Pieces of a frame, in the order of the style table.
enum Piece : int {
  kTopLeft, kTopRight, kBottomLeft, kBottomRight, kHorizontal, kVertical,
  kLeftTee, kRightTee, kTopTee, kBottomTee,
};

// The first index is the frame style, the second a Piece; the columns must stay in the order of
// that enum.
constexpr std::uint8_t kFrames[12][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {218, 191, 192, 217, 196, 179, 195, 180, 194, 193},
    {213, 184, 212, 190, 205, 179, 198, 181, 209, 207},
    {214, 183, 211, 189, 196, 186, 199, 182, 210, 208},
    {201, 187, 200, 188, 205, 186, 204, 185, 203, 202},
    {196, 196, 196, 196, 196, 32, 196, 196, 196, 196},
    {205, 205, 205, 205, 205, 32, 205, 205, 205, 205},
    {32, 32, 32, 32, 32, 32, 32, 32, 32, 32},
    {254, 254, 254, 254, 254, 254, 254, 254, 254, 254},
    {219, 219, 219, 219, 219, 219, 219, 219, 219, 219},
    {209, 184, 212, 190, 205, 179, 198, 181, 209, 207},
    {209, 184, 207, 190, 205, 179, 198, 181, 209, 207},
};

struct Registry {
  // Entry 0 is unused so that a window number indexes its record directly;
  // numbers up to 50 that were never registered still address a record.
  std::array<WindowRecord, kMaxWindows + 1> windows;
  // The highest number given out. Closing a window does not lower it; only ResetWindows does.
  int count = 0;
  int rows = 0;   // the screen's rows, copied once; 0 until then
  std::uint8_t shadowSwitch = kShadowOff;
  std::uint8_t effectSwitch = WindowEffects{}.effectSwitch;
  std::uint8_t effectKind = WindowEffects{}.kind;
  std::uint8_t openSteps = WindowEffects{}.openSteps;
  std::uint8_t closeSteps = WindowEffects{}.closeSteps;
  std::uint8_t openDelay = WindowEffects{}.openDelay;
  std::uint8_t closeDelay = WindowEffects{}.closeDelay;
};

Registry registry;

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

// A count below 1 gives an empty text, which narrow windows rely on. Styles from 12 up fall back
// to row 0, so the index stays inside the table.
std::string PieceText(const WindowRecord& w, Piece piece, int count = 1) {
  if (count < 1) return {};
  const std::uint8_t style = w.frameStyle < 12 ? w.frameStyle : 0;
  return std::string(static_cast<std::size_t>(count), static_cast<char>(kFrames[style][piece]));
}

// Each piece goes to the screen on its own: a corner behind a horizontal
// piece can read as a UTF-8 pair (196 191 would show as one character).
void PutPiece(const WindowRecord& w, int x, int y, Piece piece, int count = 1) {
  xCrt::PutText(x, y, w.frameFg, w.frameBg, PieceText(w, piece, count));
}

// A frame line of the full width: left end, horizontal pieces, right end.
void PutFrameLine(const WindowRecord& w, int y, Piece left, Piece right) {
  PutPiece(w, w.x, y, left);
  // With x = 2 and width = 10 the left end is at 2, eight pieces fill 3 to 10 and the right end is
  // at 11. A width of 1 leaves only the left end.
  PutPiece(w, w.x + 1, y, kHorizontal, w.width - 2);
  if (w.width >= 2) PutPiece(w, w.x + w.width - 1, y, right);
}

// With the console window starting at 1,1, positions in it and on the screen are the same, so the
// drawing code can use record coordinates as they stand.
void FullScreenWindow() {
  // The screen's height now: a terminal may have changed size since start.
  registry.rows = xCrt::ScreenRows();
  xCrt::SetConsoleWindow(1, 1, 80, registry.rows);
}

WindowRecord& Existing(int n, const char* operation) {
  if (n < 1 || n > registry.count) {
    xError::XError(xError::kWin, std::string(operation) + " Win " + xConvert::LongToStr(n, 3) + " nicht vorhanden");
  }
  return registry.windows[static_cast<std::size_t>(n)];
}

// The byte of a field; nullptr for an unknown code.
std::uint8_t* Field(int code, int n, const char* operation) {
  if (n < 0 || n > kMaxWindows) {
    xError::XError(xError::kWin, "xWinKoord Win " + xConvert::LongToStr(n, 3) + " nicht vorhanden");
  }
  WindowRecord& w = registry.windows[static_cast<std::size_t>(n)];
  switch (code) {
    case kX: return &w.x;
    case kY: return &w.y;
    case kHeight: return &w.height;
    case kWidth: return &w.width;
    case kFrameStyle: return &w.frameStyle;
    case kFrameFg: return &w.frameFg;
    case kFrameBg: return &w.frameBg;
    case kTitleMode: return &w.titleMode;
    case kTextFg: return &w.textFg;
    case kTextBg: return &w.textBg;
    case kEffectKind: return &registry.effectKind;
    case kOpenSteps: return &registry.openSteps;
    case kCloseSteps: return &registry.closeSteps;
    case kOpenDelay: return &registry.openDelay;
    case kCloseDelay: return &registry.closeDelay;
    case kEffectSwitch: return &registry.effectSwitch;
    default: break;
  }
  xError::XError(xError::kWin, std::string(operation) + " Kommando " + xConvert::LongToStr(code, 2) + " nicht vorhanden");
}

}  // namespace

void SetRawColours(int fg, int bg) {
  std::uint8_t attr = xCrt::CurrentAttribute();
  // The foreground supplies bits 0-3 and bit 7, the background bits 4-6. With fg = 0x8E and bg = 1
  // the result is 0x9E; after both steps nothing of the old attribute is left.
  attr = static_cast<std::uint8_t>((attr & 0x70) | (fg & 0x8F));
  attr = static_cast<std::uint8_t>((attr & 0x8F) | ((bg & 7) << 4));
  xCrt::SetAttribute(attr);
}

// Forgets records, titles and shadow saves without touching the screen. Numbering starts again at
// 1, so numbers held from before must not be used.
void ResetWindows() {
  registry = Registry{};
  registry.rows = xCrt::ScreenRows();
}

int AddWin(const WindowSpec& want) {
  if (registry.count >= kMaxWindows) xError::XError(xError::kWin, "AddWin Max. WinAnz erreicht !");
  // The record is preallocated, so the low-memory report of the DOS build cannot occur.
  ++registry.count;
  WindowRecord& w = registry.windows[static_cast<std::size_t>(registry.count)];
  // The record may already have been written through xSetWinKoord or SetWinTitle, which accept
  // unregistered numbers; nothing of that may remain.
  w = WindowRecord{};
  w.x = static_cast<std::uint8_t>(want.x);
  w.y = static_cast<std::uint8_t>(want.y);
  w.width = static_cast<std::uint8_t>(want.width);
  w.height = static_cast<std::uint8_t>(want.height);
  w.frameStyle = static_cast<std::uint8_t>(want.frameStyle);
  // Colours are translated once, here. Drawing uses the stored values directly, so colours set
  // later through xSetWinKoord must already be translated.
  const auto frame = xCrt::TranslateColours(want.frameFg, want.frameBg);
  w.frameFg = frame.first;
  w.frameBg = frame.second;
  w.titleMode = static_cast<std::uint8_t>(want.titleMode);
  const auto text = xCrt::TranslateColours(want.textFg, want.textBg);
  w.textFg = text.first;
  w.textBg = text.second;
  w.title = xCrt::CutToCells(want.title, kMaxTitle);
  return registry.count;
}

void DrawFrame(int n) {
  if (n < 1 || n > kMaxWindows) return;
  WindowRecord& w = registry.windows[static_cast<std::size_t>(n)];
  // Returns before the console window is changed, so without a frame it stays as the caller set
  // it.
  if (w.frameStyle == 0) return;
  FullScreenWindow();
  PutFrameLine(w, w.y, kTopLeft, kTopRight);
  PutFrameLine(w, w.y + w.height, kBottomLeft, kBottomRight);
  // For y = 3 and height = 20 the top line is row 3, the sides run from 4 to 22 and the bottom
  // line is row 23.
  for (int row = w.y + 1; row <= w.y + w.height - 1; ++row) {
    PutPiece(w, w.x, row, kVertical);
    PutPiece(w, w.x + w.width - 1, row, kVertical);
  }
}

void DrawTitle(int n, std::string_view title) {
  if (n < 1 || n > kMaxWindows) return;
  WindowRecord& w = registry.windows[static_cast<std::size_t>(n)];
  // A copy, because the record's title is replaced while drawing and put back at the end.
  const std::string remembered = w.title;
  if (!IsBlank(title)) w.title = xCrt::CutToCells(title, kMaxTitle);
  const int x = w.x;
  const int y = w.y;
  const int width = w.width;
  // With no title at all, modes 4 and 5 get no separator line either, but their inner area still
  // starts at y + 3.
  if (!(IsBlank(remembered) && IsBlank(w.title))) {
    FullScreenWindow();
    if (w.titleMode >= 1 && w.titleMode <= 3) {
      // Erases an old title before the new one goes on.
      xCrt::PutText(x + 1, y, w.frameFg, w.frameBg, std::string(static_cast<std::size_t>(std::max(0, width - 2)), ' '));
      PutFrameLine(w, y, kTopLeft, kTopRight);
    }
    // Six columns are kept for the two corners, the two tees and one line piece on each side. A
    // width of 40 leaves 34 cells; a title that long starts at the same column in modes 1, 2 and
    // 3.
    const std::string t = xCrt::CutToCells(w.title, width - 6);
    // Counted in screen cells, not bytes, so that the closing tee lands right behind a UTF-8
    // title.
    const int len = xCrt::TextCells(t);
    auto framed = [&](int col) {
      PutPiece(w, col, y, kRightTee);
      xCrt::PutText(col + 1, y, w.textFg, w.textBg, t);
      PutPiece(w, col + 1 + len, y, kLeftTee);
    };
    switch (w.titleMode) {
      case 1: framed(x + 2); break;
      case 2: framed(x + width - len - 4); break;
      // For width 40 and 10 cells of title the offset is 14: 14 columns remain on either side of
      // the framed title.
      case 3: framed(x + (width - len - 2) / 2); break;
      case 4:
      case 5:
        PutFrameLine(w, y + 2, kLeftTee, kRightTee);
        xCrt::PutText(x + (width - len) / 2, y + 1, w.textFg, w.textBg, t);
        break;
      default: break;
    }
  }
  // Runs even when no title was drawn, since OpenWin clears the area set here. For x = 2, y = 3,
  // width = 77 and height = 20, mode 1 gives columns 3 to 77 and rows 4 to 22.
  switch (w.titleMode) {
    case 1: case 2: case 3:
      xCrt::SetConsoleWindow(x + 1, y + 1, x + width - 2, y + w.height - 1);
      break;
    case 4: case 5:
      xCrt::SetConsoleWindow(x + 1, y + 3, x + width - 2, y + w.height - 1);
      break;
    case 6:
      xCrt::SetConsoleWindow(x + 1, y + 1, x + width - 1, y + w.height - 1);
      break;
    default: break;
  }
  w.title = remembered;
}

void OpenWin(int n, std::string_view title) {
  WindowRecord& w = Existing(n, "OpenWin");
  const std::string remembered = w.title;
  // Stored for the moment so that DrawTitle, called with an empty title, takes it from the record.
  if (!IsBlank(title)) w.title = xCrt::CutToCells(title, kMaxTitle);

  xCrt::SetConsoleWindow(w.x, w.y, w.x + w.width - 1, w.y + w.height);
  SetRawColours(w.frameFg, w.frameBg);
  xCrt::ClearConsole();
  DrawFrame(n);
  if (w.titleMode == 0) {
    // DrawFrame may have left the full screen set; without this the clearing below would wipe
    // everything.
    xCrt::SetConsoleWindow(w.x, w.y, std::min(w.x + w.width, 80), w.y + w.height);
  } else {
    DrawTitle(n, "");
  }
  w.title = remembered;

  // Saves from an earlier opening must not be put back by the next close.
  w.bottomSave = {};
  w.rightSave = {};
  if (registry.shadowSwitch == kShadowOn) {
    xCrt::DrawShadow(w.x, w.y, w.x + w.width - 1, w.y + w.height, w.bottomSave, w.rightSave);
  }
  SetRawColours(w.textFg, w.textBg);
  // At height 1 the window has just its top and bottom rows and no inside to clear.
  if (w.height > 1) xCrt::ClearConsole();
}

void CloseWin(int n) {
  // Unknown numbers are ignored here, while OpenWin reports them. A closed window stays registered
  // and can be opened again.
  if (n < 1 || n > registry.count) return;
  WindowRecord& w = registry.windows[static_cast<std::size_t>(n)];
  xCrt::SetConsoleWindow(w.x, w.y, std::min(w.x + w.width, 80), w.y + w.height);
  SetRawColours(xCrt::LightGrey, xCrt::Black);
  xCrt::FillDesktop();
  // The switch is read at closing time, so it must still be on for a shadow drawn at opening to be
  // removed.
  if (registry.shadowSwitch == kShadowOn) {
    xCrt::RemoveShadow(w.bottomSave, w.rightSave);
    // A second close must not paint attributes that are stale by then.
    w.bottomSave = {};
    w.rightSave = {};
  }
}

void xSetWinKoord(int code, int n, int value) {
  *Field(code, n, "xSetWinKoord") = static_cast<std::uint8_t>(value);
}

std::uint8_t xGetWinKoord(int code, int n) { return *Field(code, n, "xGetWinKoord"); }

// Unlike the title passed to OpenWin, this one stays in the record for later drawings. Numbers
// outside 0 to 50 are ignored.
void SetWinTitle(int n, std::string_view title) {
  if (n < 0 || n > kMaxWindows) return;
  registry.windows[static_cast<std::size_t>(n)].title = xCrt::CutToCells(title, kMaxTitle);
}

// These settings belong to the registry, not to one window; field codes 11 to 16 reach the same
// bytes.
void SetWindowEffects(const WindowEffects& effects) {
  registry.effectSwitch = static_cast<std::uint8_t>(effects.effectSwitch);
  registry.effectKind = static_cast<std::uint8_t>(effects.kind);
  registry.openDelay = static_cast<std::uint8_t>(effects.openDelay);
  registry.closeDelay = static_cast<std::uint8_t>(effects.closeDelay);
  registry.openSteps = static_cast<std::uint8_t>(effects.openSteps);
  registry.closeSteps = static_cast<std::uint8_t>(effects.closeSteps);
}

// Applies from the next OpenWin or CloseWin on; a value other than kShadowOn counts as off.
void SetShadowSwitch(int value) { registry.shadowSwitch = static_cast<std::uint8_t>(value); }

}  // namespace xWin
