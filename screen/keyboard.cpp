// Keyboard waiting: key bytes from the console, the key texts of KeyWait and
// the last-key register.
#include "screen/keyboard.h"

#include "platform/console.h"
#include "platform/utf8.h"
#include "screen/screen.h"
#include "screen/scrstack.h"

namespace xKeyb {

namespace console = platform::console;

namespace {

std::uint8_t gLastKey = 0;

// Never part of an accepted text, so the wait starts with no key.
constexpr char kNoKey = static_cast<char>(244);
constexpr std::string_view kRedrawKey = "\x0C";   // Ctrl+L

// The UTF-8 bytes of a typed character after its scan code; the key text is
// the character itself.
std::string ReadCharacter() {
  std::string text(1, static_cast<char>(ReadKeyIdle()));
  const std::size_t length = platform::utf8::LeadLength(static_cast<unsigned char>(text[0]));
  while (text.size() < length && KeyAvailable()) text += static_cast<char>(ReadKeyIdle());
  return text;
}

}  // namespace

void ResetKeyboard() { gLastKey = 0; }

std::uint8_t ReadKeyIdle() {
  for (;;) {
    // A change of size is taken while the user is waited for: the views draw
    // themselves anew and the new size is shown at once, also with keys typed ahead.
    if (xCrt::FollowTerminalSize()) xCrt::Present();
    if (console::KeyWaiting()) break;
    if (xCrt::FollowTerminalSize()) {   // noticed while looking for a key
      xCrt::Present();
      continue;
    }
    // A full-screen view is drawn only when the program waits for the user.
    xCrt::Present();
    if (console::WaitForKey()) break;
  }
  return console::ReadKeyByte();
}

bool KeyAvailable() { return console::KeyWaiting(); }

std::uint8_t ReadAnyKey() {
  gLastKey = KeyAvailable() ? ReadKeyIdle() : 0;
  return gLastKey;
}

void FlushKeys() {
  while (KeyAvailable()) ReadKeyIdle();
}

void SetLastKey(std::string_view text) { gLastKey = text.empty() ? 0 : static_cast<std::uint8_t>(text[0]); }

std::uint8_t LastKey() { return gLastKey; }

std::string KeyCodeText(std::uint8_t scanCode) {
  switch (scanCode) {
    case 15: return "\x0F";  // Shift+Tab
    case 104: return "\x02"; // Alt+F1
    case 84: return "\x03";  // Shift+F1
    case 68: return "\x01";  // F10
    case 62: return "\x04";  // F4
    default: return std::string{'@', static_cast<char>(scanCode)};
  }
}

std::string KeyWait(std::string_view accepted) {
  const bool anyKey = accepted == kAnyKey;
  std::string text(1, kNoKey);
  while (accepted.find(text) == std::string_view::npos) {
    // Blocking reads give the processor away while nothing is typed.
    gLastKey = ReadKeyIdle();
    if (gLastKey == 0) {
      gLastKey = ReadKeyIdle();
      text = gLastKey == console::kScanCharacter ? ReadCharacter() : KeyCodeText(gLastKey);
    } else {
      text = std::string(1, static_cast<char>(gLastKey));
    }
    // Ctrl+L draws a full-screen view anew, unless the caller wants the key.
    if (text == kRedrawKey && xCrt::InFullScreen() && accepted.find(text) == std::string_view::npos) {
      platform::console::RedrawAll();
      text.assign(1, kNoKey);
      continue;
    }
    if (anyKey) break;
    if (accepted.find(text) == std::string_view::npos && console::KeyInputEnded()) {
      text.assign(1, '\x1b');
      break;
    }
  }
  if (text.size() == 2 && text[0] == '@') {
    gLastKey = static_cast<std::uint8_t>(text[1]);
  } else {
    gLastKey = static_cast<std::uint8_t>(text[0]);  // F10's text is character 1 already
  }
  return text;
}

void KeyWaitAny() {
  xScr::HideCursor();
  SetLastKey(KeyWait(kAnyKey));
  xScr::ShowCursor();
}

}  // namespace xKeyb
