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
  const std::string where = "Zeile " + std::to_string(r.top) + " von " + std::to_string(r.n) + " ";
  const int gap = std::max(1, 80 - xCrt::TextCells(search.status) - xCrt::TextCells(where));
  PutBottomLine(search.status + std::string(static_cast<std::size_t>(gap), ' ') + where);
}

namespace {

// Shows item `hit` as the first row, or as near to it as the end of the list allows.
void ShowHit(Run& r, std::int64_t hit) {
  r.top = hit;
  r.bottom = r.top + r.v - 1;
  if (r.bottom > r.n) {
    r.top = std::max<std::int64_t>(1, r.n - r.v + 1);
    r.bottom = r.n;
  }
  r.current = hit;
  r.lastHit = hit;
  FullRedraw(r);
}

// The search text, typed in the bottom line; empty when Escape cancels it.
std::string AskSearchText(Run& r) {
  std::string text;
  const std::string prompt = " Suche: ";
  const auto drawPrompt = [&] {
    const xCrt::Rect w = xCrt::ConsoleWindow();
    PutBottomLine(prompt + text);
    // The cursor stands after the text; the console window is the box's again.
    xCrt::SetConsoleWindow(1, 1, 80, xCrt::ScreenRows());
    xCrt::PlaceCursor(std::min(80, xCrt::TextCells(prompt + text) + 1), xCrt::ScreenRows());
    xCrt::SetCursorVisible(true);
    xCrt::SetConsoleWindow(w.left, w.top, w.right, w.bottom);
  };
  const xCrt::RepaintScope repaint(drawPrompt);
  xScr::ShowCursor();
  for (;;) {
    drawPrompt();
    const std::string key = xKeyb::KeyWait(xKeyb::kAnyKey);
    if (key == "\x1b") {
      text.clear();
      break;
    }
    if (key == "\r") break;
    if (key == "\b") {
      // The last character goes, a UTF-8 sequence as a whole.
      text.erase(platform::utf8::LastCharStart(text));
      continue;
    }
    const auto c = static_cast<unsigned char>(key[0]);
    if (key.size() == 1 && c >= 32 && c != 127 && text.size() < kMaxSearchText) text += key;
  }
  xScr::HideCursor();
  xCrt::SetCursorVisible(false);
  DrawStatusLine(r);
  return text;
}

}  // namespace

void Search(Run& r, bool next) {
  if (r.n < 1) return;
  if (!next || lastSearch.empty()) {
    const std::string text = AskSearchText(r);
    if (text.empty()) return;
    lastSearch = text;
    next = false;
  }
  std::int64_t from = r.top;
  if (next) from = (r.lastHit >= r.top && r.lastHit <= r.bottom ? r.lastHit : r.top) + 1;
  if (from > r.n) from = 1;
  const std::int32_t hit = search.find(lastSearch, static_cast<std::int32_t>(from));
  if (hit < 1 || hit > r.n) {
    DrawStatusLine(r, " Suche: " + lastSearch + "  nicht gefunden");
    return;
  }
  ShowHit(r, hit);
  UpdateScrollBar(r, false);
  DrawStatusLine(r);
}

}  // namespace xSBox::detail
