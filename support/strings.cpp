// String and number routines with the German case tables of code page 437,
// and the same letters in their UTF-8 forms for text that is UTF-8.
#include "support/strings.h"

#include "platform/utf8.h"
#include "support/cp437.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace xConvert {

namespace utf8 = platform::utf8;

namespace {

using Table = std::array<unsigned char, 256>;

constexpr Table MakeUpperTable() {
  Table t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 32);
  t[0x81] = 0x9A;  // ü -> Ü
  t[0x82] = 0x90;  // é -> É
  t[0x84] = 0x8E;  // ä -> Ä
  t[0x86] = 0x8F;  // å -> Å
  t[0x87] = 0x80;  // ç -> Ç
  t[0x91] = 0x92;  // æ -> Æ
  t[0x94] = 0x99;  // ö -> Ö
  t[0xA4] = 0xA5;  // ñ -> Ñ
  return t;
}

// Only the umlauts come back; É, Å, Ç, Æ and Ñ keep their capitals.
constexpr Table MakeLowerTable() {
  Table t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<unsigned char>(c + 32);
  t[0x8E] = 0x84;
  t[0x99] = 0x94;
  t[0x9A] = 0x81;
  return t;
}

constexpr Table kUpper = MakeUpperTable();
constexpr Table kLower = MakeLowerTable();

// UTF-8: all these letters are C3 xx, and small and capital differ only in
// bit 5 of the second byte, so a mapping never changes the byte length.
constexpr unsigned char kUtf8Lead = 0xC3;
bool IsUtf8SmallMapped(unsigned char b) {
  switch (b) {
    case 0xBC:  // ü
    case 0xA9:  // é
    case 0xA4:  // ä
    case 0xA5:  // å
    case 0xA7:  // ç
    case 0xA6:  // æ
    case 0xB6:  // ö
    case 0xB1:  // ñ
      return true;
    default:
      return false;
  }
}
bool IsUtf8CapitalUmlaut(unsigned char b) {
  return b == 0x84 || b == 0x96 || b == 0x9C;  // Ä Ö Ü
}

void MapUtf8(Str& s, bool upper) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto& b = reinterpret_cast<unsigned char&>(s[i]);
    if (upper && b >= 'a' && b <= 'z') {
      b = static_cast<unsigned char>(b - 32);
    } else if (!upper && b >= 'A' && b <= 'Z') {
      b = static_cast<unsigned char>(b + 32);
    } else if (b == kUtf8Lead && i + 1 < s.size()) {
      auto& b1 = reinterpret_cast<unsigned char&>(s[i + 1]);
      if (upper && IsUtf8SmallMapped(b1)) b1 = static_cast<unsigned char>(b1 - 0x20);
      else if (!upper && IsUtf8CapitalUmlaut(b1)) b1 = static_cast<unsigned char>(b1 + 0x20);
      ++i;
    }
  }
}

void MapTable(Str& s, const Table& t) {
  for (char& c : s) c = static_cast<char>(t[static_cast<unsigned char>(c)]);
}

// Case folding for the case-insensitive searches. Both the text and the
// search text are folded in the encoding of the text, so that equal bytes
// always match (a UTF-8 search text on a code page 437 line, or the reverse,
// still finds its literal occurrences).
void FoldInPlace(Str& s, bool utf8) {
  if (utf8)
    MapUtf8(s, true);
  else
    MapTable(s, kUpper);
}

Str FoldLike(std::string_view s, bool utf8) {
  Str out(s);
  FoldInPlace(out, utf8);
  return out;
}

// Written without a branch, so that the compiler can fold many bytes at once.
void FoldAsciiLetters(Str& s) {
  for (char& c : s) {
    const auto b = static_cast<unsigned char>(c);
    c = static_cast<char>(b - (static_cast<unsigned char>(b - 'a') < 26 ? 32 : 0));
  }
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// In UTF-8 text a hit must begin and end on character boundaries; a hit
// inside a multi-byte sequence would tear it apart.
bool OnBoundaries(std::string_view s, std::size_t pos, std::size_t len, bool utf8) {
  if (!utf8) return true;
  if (pos < s.size() && utf8::IsContinuation(static_cast<unsigned char>(s[pos]))) return false;
  const std::size_t end = pos + len;
  if (end < s.size() && utf8::IsContinuation(static_cast<unsigned char>(s[end]))) return false;
  return true;
}

// Next hit of needle in hay from pos on that respects the boundaries of text.
std::size_t FindHit(std::string_view hay, std::string_view needle, std::size_t pos,
                    std::string_view text, bool utf8) {
  while (pos <= hay.size()) {
    const std::size_t p = hay.find(needle, pos);
    if (p == std::string_view::npos) return p;
    if (OnBoundaries(text, p, needle.size(), utf8)) return p;
    pos = p + 1;
  }
  return std::string_view::npos;
}

void CutTo(Str& s, std::size_t maxLen) {
  if (s.size() > maxLen) s.resize(maxLen);
}

Str RightAlign(Str digits, int width) {
  if (width > 0 && digits.size() < static_cast<std::size_t>(width))
    digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  return digits;
}

constexpr char kDigits[] = "0123456789ABCDEF";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

Str Cut255(std::string_view s) { return Str(s.substr(0, kMaxStr)); }

bool IsUtf8Text(std::string_view s) {
  bool multi = false;
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {   // most text is ASCII: no call for it
      ++i;
      continue;
    }
    const std::size_t len = utf8::SequenceLength(s, i);
    if (len == 0) return false;
    if (len > 1) multi = true;
    i += len;
  }
  return multi;
}

unsigned char UpCaseChar(unsigned char c) { return kUpper[c]; }

Str UpperCase(std::string_view s) { return FoldLike(s, IsUtf8Text(s)); }

Str LowerCase(std::string_view s) {
  Str out(s);
  if (IsUtf8Text(s))
    MapUtf8(out, false);
  else
    MapTable(out, kLower);
  return out;
}

Str TrimRight(std::string_view s) {
  const std::size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? Str() : Str(s.substr(0, end + 1));
}

Str TrimLeft(std::string_view s) {
  const std::size_t start = s.find_first_not_of(' ');
  return start == std::string_view::npos ? Str(s) : Str(s.substr(start));
}

Str TrimBoth(std::string_view s) { return TrimLeft(TrimRight(s)); }

Str RepeatChar(int n, char c) {
  return Str(static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(kMaxStr))), c);
}

Str RemoveChar(std::string_view s, char c) {
  Str out(s);
  out.erase(std::remove(out.begin(), out.end(), c), out.end());
  return out;
}

int CountChar(std::string_view s, char c) {
  return static_cast<int>(std::count(s.begin(), s.end(), c));
}

int CountText(std::string_view search, std::string_view s) {
  if (search.empty()) return 0;
  const bool utf8 = IsUtf8Text(s);
  const Str hay = FoldLike(s, utf8);
  const Str needle = FoldLike(search, utf8);
  int count = 0;
  for (std::size_t p = FindHit(hay, needle, 0, s, utf8); p != Str::npos;
       p = FindHit(hay, needle, p + needle.size(), s, utf8))
    ++count;
  return count;
}

std::size_t FindText(std::string_view search, std::string_view s) {
  if (search.empty()) return Str::npos;
  const bool utf8 = IsUtf8Text(s);
  return FindHit(FoldLike(s, utf8), FoldLike(search, utf8), 0, s, utf8);
}

int ReplaceText(Str& s, std::size_t maxLen, std::string_view search,
                std::string_view replacement, int limit) {
  if (search.empty()) return 0;
  const bool utf8 = IsUtf8Text(s);
  // The shadow keeps the same byte positions as s: case mapping never
  // changes a length, and each replacement is made in both alike.
  Str shadow = FoldLike(s, utf8);
  const Str needle = FoldLike(search, utf8);
  int count = 0;
  std::size_t pos = 0;
  while (pos <= shadow.size()) {
    const std::size_t p = FindHit(shadow, needle, pos, s, utf8);
    if (p == Str::npos) break;
    s.replace(p, needle.size(), replacement);
    shadow.replace(p, needle.size(), replacement);
    CutTo(s, maxLen);
    CutTo(shadow, maxLen);
    ++count;
    if (limit > 0 && count == limit) break;
    pos = p + replacement.size();
  }
  return count;
}

int ReplaceTextExact(Str& s, std::size_t maxLen, std::string_view search,
                     std::string_view replacement, int limit) {
  if (search.empty()) return 0;
  const bool utf8 = IsUtf8Text(s);
  const Str needle = FoldLike(search, utf8);
  int count = 0;
  std::size_t pos = 0;
  while (pos <= s.size()) {
    const std::size_t p = FindHit(s, needle, pos, s, utf8);
    if (p == Str::npos) break;
    s.replace(p, needle.size(), replacement);
    CutTo(s, maxLen);
    ++count;
    if (limit > 0 && count == limit) break;
    pos = p + replacement.size();
  }
  return count;
}

LineReplacer::LineReplacer(std::string_view search, std::string_view replacement, bool exact)
    : cp437Needle_(FoldLike(search, false)),
      utf8Needle_(FoldLike(search, true)),
      replacement_(replacement),
      exact_(exact),
      asciiSearch_(IsAscii(search)) {}

int LineReplacer::Replace(std::string_view line, Str& out, int limit) {
  if (cp437Needle_.empty()) return 0;
  // An ASCII search text finds the same hits in either encoding of the line:
  // both foldings map only a-z among the ASCII bytes and keep every other
  // byte out of ASCII, and in valid UTF-8 a run of ASCII bytes always lies on
  // character boundaries. So the line need not be looked at for its
  // encoding, nor its other bytes folded.
  const bool utf8 = !asciiSearch_ && IsUtf8Text(line);
  const std::string_view needle = utf8 ? utf8Needle_ : cp437Needle_;
  std::string_view hay = line;
  if (!exact_) {
    shadow_.assign(line);
    if (asciiSearch_)
      FoldAsciiLetters(shadow_);  // all an ASCII search text needs, in one plain loop
    else
      FoldInPlace(shadow_, utf8);
    hay = shadow_;
  }
  // Hits are found in the line as it came: the text of a replacement is
  // never searched again, so the changed line is the line's stretches
  // between the hits with the replacement in their place.
  std::size_t p = FindHit(hay, needle, 0, line, utf8);
  if (p == Str::npos) return 0;
  out.clear();
  std::size_t from = 0;
  int count = 0;
  while (p != Str::npos) {
    out.append(line.substr(from, p - from));
    out.append(replacement_);
    from = p + needle.size();
    ++count;
    if (limit > 0 && count == limit) break;
    p = FindHit(hay, needle, from, line, utf8);
  }
  out.append(line.substr(from));
  return count;
}

Str LongToStr(std::int32_t n, int width) {
  return RightAlign(std::to_string(n), std::min(width, 12));
}

Str ZeroPad2(unsigned n) {
  Str s = std::to_string(n & 0xFFFFu);
  if (s.size() == 1) s.insert(0, 1, '0');
  return s;
}

Str HexText(std::uint32_t n) {
  if (n == 0) return "0";
  Str out;
  for (; n != 0; n /= 16) out.insert(out.begin(), kDigits[n % 16]);
  return out;
}

std::int32_t StrToLong(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  if (i == s.size()) return 0;  // no digits at all
  // Decimal must fit the signed range; hexadecimal may use all 32 bits
  // ("$FFFFFFFF" is -1).
  const std::uint64_t max = hex ? 0xFFFFFFFFull
                                : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  std::uint64_t value = 0;
  for (; i < s.size(); ++i) {
    const int d = hex ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (d < 0) return 0;
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    if (value > max) return 0;
  }
  auto bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

std::int16_t StrToInt(std::string_view s) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(
      static_cast<std::uint32_t>(StrToLong(s)) & 0xFFFFu));
}

}  // namespace xConvert
