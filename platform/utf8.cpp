// The UTF-8 codec. Validity follows the standard's table of well-formed
// sequences, so a byte string is split the same way everywhere.
#include "platform/utf8.h"

namespace platform::utf8 {

namespace {

// The range the second byte of a sequence with lead byte b must lie in.
void SecondByteRange(unsigned char b, unsigned char& lo, unsigned char& hi) {
  lo = 0x80;
  hi = 0xBF;
  if (b == 0xE0) lo = 0xA0;  // overlong
  if (b == 0xED) hi = 0x9F;  // surrogates
  if (b == 0xF0) lo = 0x90;  // overlong
  if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
}

// How many bytes of s[i..] (at most `len`) are a valid start of a sequence.
std::size_t ValidPrefix(std::string_view s, std::size_t i, std::size_t len) {
  std::size_t k = 1;
  unsigned char lo = 0, hi = 0;
  SecondByteRange(static_cast<unsigned char>(s[i]), lo, hi);
  for (; k < len && i + k < s.size(); ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (k == 1 ? (b < lo || b > hi) : !IsContinuation(b)) break;
  }
  return k;
}

}  // namespace

std::size_t LeadLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

std::size_t SequenceLength(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const std::size_t len = LeadLength(static_cast<unsigned char>(s[i]));
  if (len <= 1) return len;
  return ValidPrefix(s, i, len) == len ? len : 0;
}

bool IsIncomplete(std::string_view s, std::size_t i) {
  if (i >= s.size()) return false;
  const std::size_t len = LeadLength(static_cast<unsigned char>(s[i]));
  if (len <= 1 || s.size() - i >= len) return false;
  return ValidPrefix(s, i, len) == s.size() - i;
}

char32_t Decode(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (len <= 1) return b;
  char32_t ch = b & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) ch = (ch << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return ch;
}

void Append(std::string& out, char32_t ch) {
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) ch = 0xFFFD;
  if (ch < 0x80) {
    out.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::size_t LastCharStart(std::string_view s) {
  std::size_t last = 0;
  for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) last = i;
  return last;
}

}  // namespace platform::utf8
