// Keyboard waiting (xKeyb): key bytes as DOS delivers them, the key texts of
// KeyWait ("@" and the scan code for an extended key) and the last-key register.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xKeyb {

// The accepted text with which KeyWait takes any key.
inline constexpr std::string_view kAnyKey = "*WAIT*KEY*";

// Start-up state: LastKey 0.
void ResetKeyboard();

// Waits for a keystroke and returns its first byte (0 for an extended key,
// whose scan code the next call returns). In full-screen mode the screen is
// presented before the wait, so the user sees the current cells.
std::uint8_t ReadKeyIdle();
bool KeyAvailable();
// Without waiting: the next key byte, or 0 when none is waiting. Sets LastKey.
std::uint8_t ReadAnyKey();
// Discards every keystroke typed ahead.
void FlushKeys();

void SetLastKey(std::string_view text);   // the code of the first character; 0 for ""
std::uint8_t LastKey();

// The key text of an extended key: "@" and the scan code, or one control
// character for Shift+Tab, Alt+F1, Shift+F1, F10 and F4.
std::string KeyCodeText(std::uint8_t scanCode);
// A typed character that code page 437 has no letter for has its UTF-8 bytes
// as key text; only kAnyKey accepts it.
// Waits for the first key whose key text occurs in `accepted` (any key for
// kAnyKey) and returns its key text. Once the input has ended no key can
// come any more, so an unaccepted end of input returns Escape.
std::string KeyWait(std::string_view accepted);
// Any key with the cursor hidden; LastKey is the key text's first character.
void KeyWaitAny();

}  // namespace xKeyb
