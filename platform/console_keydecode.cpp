// The key decoder: the bytes a terminal sends for a key (escape sequences of
// xterm, the Linux console and others, UTF-8 letters) become the DOS key
// codes. Pure: it reads nothing and keeps no state.
#include <algorithm>
#include <array>

#include "platform/console.h"
#include "platform/utf8.h"

namespace platform::console {

namespace {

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
  // Shift does not change these on a PC either; Shift+Home has a code of its own.
  if (mod == Mod::Shift && key == NavKey::Home) return Extended(kScanShiftHome);
  return Extended(c.plain);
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
  const DecodedKey asByte{1, std::string(1, in[0])};
  if (utf8::IsIncomplete(in, 0)) return more ? kNeedMore : asByte;
  const std::size_t len = utf8::SequenceLength(in, 0);
  if (len == 0) return asByte;
  const char32_t ch = utf8::Decode(in, 0, len);
  const int code = Cp437Letter(ch);
  if (code >= 0) return {len, std::string(1, static_cast<char>(code))};
  // C1 control codes type nothing.
  if (ch < 0xA0) return {len, {}};
  return {len, Extended(kScanCharacter) + std::string(in.substr(0, len))};
}

}  // namespace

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


}  // namespace platform::console
