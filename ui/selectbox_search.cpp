// The search of a browse run: the prompt in the screen's bottom line, the
// hit shown as the top row, and the status line with where the view stands.
#include <algorithm>
#include <string>

#include "platform/utf8.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/scrstack.h"
#include "support/cp437.h"
#include "ui/selectbox_internal.h"

namespace xSBox::detail {

BrowseSearch search;
std::string lastSearch;

namespace {

constexpr std::size_t kMaxSearchText = 60;

// The screen's last row, drawn whatever console window the box has set.
void PutBottomLine(const std::string& text) {
  const xCrt::Rect w = xCrt::ConsoleWindow();
  std::string line = xCrt::CutToCells(text, 80);
  line.append(static_cast<std::size_t>(80 - xCrt::TextCells(line)), ' ');
  xCrt::PutText(2 - w.left, xCrt::ScreenRows() - w.top + 1, search.fg, search.bg, line);
}

}  // namespace

void DrawStatusLine(const Run& r, const std::string& message) {
  if (!search.find) return;
  if (!message.empty()) {
    PutBottomLine(message);
    return;
  }
  std::string where = "Zeile " + std::to_string(r.top) + " von " + std::to_string(r.n);
  if (r.column > 0) where += ", Spalte " + std::to_string(r.column + 1);
  where += " ";
  const int gap = std::max(1, 80 - xCrt::TextCells(search.status) - xCrt::TextCells(where));
  PutBottomLine(search.status + std::string(static_cast<std::size_t>(gap), ' ') + where);
}

namespace {

const std::string kPromptForward = " Suche: ";
const std::string kPromptBackward = " Suche r\x81" "ckw\x84rts: ";
const std::string kMissed = "  nicht gefunden";

// Shows item `hit` as the first row, or as near to it as the end of the list
// allows; a sideways run moves to the columns of the text found.
void ShowHit(Run& r, std::int64_t hit) {
  r.top = hit;
  r.bottom = r.top + r.v - 1;
  if (r.bottom > r.n) {
    r.top = std::max<std::int64_t>(1, r.n - r.v + 1);
    r.bottom = r.n;
  }
  r.current = hit;
  r.lastHit = hit;
  if (r.sideways && search.locate) {
    const std::string line = (*r.itemText)(static_cast<std::int32_t>(hit));
    std::size_t length = 0;
    const std::size_t at = search.locate(line, lastSearch, length);
    if (at != std::string::npos) {
      const int start = xCrt::TextCells(std::string_view(line).substr(0, at));
      const int end = start + xCrt::TextCells(std::string_view(line).substr(at, length));
      // The mark may take the last cell, so the text found must end before it.
      if (start < r.column || end > r.column + r.lineWidth - 1) {
        const int half = std::max(1, r.lineWidth / 2);
        r.column = start / half * half;
      }
    }
  }
  FullRedraw(r);
}

std::string Utf8Of(const std::u32string& chars) {
  std::string out;
  for (char32_t ch : chars) platform::utf8::Append(out, ch);
  return out;
}

// The character a key types, 0 for a key that types none: a code page 437
// key shows its glyph, a character beyond the code page comes as itself.
char32_t TypedCharacter(const std::string& key) {
  const auto b = static_cast<unsigned char>(key[0]);
  if (key.size() == 1) return b >= 32 && b != 127 ? xConvert::Cp437ToUnicode(b) : 0;
  const std::size_t len = platform::utf8::SequenceLength(key, 0);
  return len > 1 && len == key.size() ? platform::utf8::Decode(key, 0, len) : 0;
}

// The search text, typed in the bottom line; empty when Escape cancels it.
// It is kept as characters, so Backspace takes one whatever its bytes.
std::string AskSearchText(Run& r, const std::string& prompt) {
  std::u32string chars;
  // The prompt stands on the screen's last row; the box's window comes back at the end.
  const xCrt::Rect boxWindow = xCrt::ConsoleWindow();
  const auto drawPrompt = [&] {
    // A long text shows its end, so the cursor stays after it.
    std::string shown = Utf8Of(chars);
    const int room = 79 - xCrt::TextCells(prompt);
    while (xCrt::TextCells(shown) > room) shown.erase(0, platform::utf8::CharLength(shown, 0));
    PutBottomLine(prompt + shown);
    xCrt::SetConsoleWindow(1, 1, 80, xCrt::ScreenRows());
    xCrt::PlaceCursor(xCrt::TextCells(prompt + shown) + 1, xCrt::ScreenRows());
    xCrt::SetCursorVisible(true);
  };
  const xCrt::RepaintScope repaint(drawPrompt);
  xScr::ShowCursor();
  for (;;) {
    drawPrompt();
    const std::string key = xKeyb::KeyWait(xKeyb::kAnyKey);
    if (key == "\x1b") {
      chars.clear();
      break;
    }
    if (key == "\r") break;
    if (key == "\b") {
      if (!chars.empty()) chars.pop_back();
      continue;
    }
    const char32_t ch = TypedCharacter(key);
    if (ch != 0 && chars.size() < kMaxSearchText) chars += ch;
  }
  xCrt::SetConsoleWindow(boxWindow.left, boxWindow.top, boxWindow.right, boxWindow.bottom);
  xScr::HideCursor();
  xCrt::SetCursorVisible(false);
  DrawStatusLine(r);
  return Utf8Of(chars);
}

// The report of a miss: " nicht gefunden" stays whole, the text is cut instead.
std::string MissText(const std::string& prompt, const std::string& text) {
  const int room = 80 - xCrt::TextCells(prompt) - xCrt::TextCells(kMissed);
  std::string shown = text;
  if (xCrt::TextCells(shown) > room)
    shown = xCrt::CutToCells(shown, room - 1) + static_cast<char>(kCutMark);
  return prompt + shown + kMissed;
}

}  // namespace

void Search(Run& r, bool next, bool backward) {
  if (r.n < 1) return;
  const std::string& prompt = backward ? kPromptBackward : kPromptForward;
  if (!next || lastSearch.empty()) {
    const std::string text = AskSearchText(r, prompt);
    if (text.empty()) return;
    lastSearch = text;
    next = false;
  }
  const bool hitInView = r.lastHit >= r.top && r.lastHit <= r.bottom;
  const std::int64_t base = next && hitInView ? r.lastHit : r.top;
  std::int64_t from = base;
  if (backward) {
    from = base - 1;
    if (from < 1) from = r.n;
  } else if (next) {
    from = base + 1;
    if (from > r.n) from = 1;
  }
  const std::int32_t hit = search.find(lastSearch, static_cast<std::int32_t>(from), backward);
  if (hit < 1 || hit > r.n) {
    DrawStatusLine(r, MissText(prompt, lastSearch));
    return;
  }
  ShowHit(r, hit);
  UpdateScrollBar(r, false);
  DrawStatusLine(r);
}

}  // namespace xSBox::detail
