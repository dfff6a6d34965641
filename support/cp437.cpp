// Code page 437 glyphs and UTF-8 for what a person reads: the program's own
// texts, code page 437 files and UTF-8 files all display correctly.
#include "support/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace xConvert {

namespace {

// 0 shows as a blank; the other control codes show their PC glyphs.
constexpr std::array<char16_t, 256> kGlyph = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

using Pair = std::pair<char32_t, unsigned char>;

// Glyphs sorted by code point for the reverse look-up. Byte 0 is left out:
// a blank is byte 32.
const std::array<Pair, 255>& ReverseTable() {
  // The static local is filled by the lambda on the first call and reused afterwards. Pairs
  // compare by code point first, which gives the order that the binary search in UnicodeToCp437
  // depends on.
  static const std::array<Pair, 255> table = [] {
    std::array<Pair, 255> t{};
    // Slots are shifted down by one because byte 0 has no entry: byte 1 goes to slot 0 and byte
    // 255 to slot 254, which fills the array exactly.
    for (int b = 1; b < 256; ++b)
      t[b - 1] = {kGlyph[b], static_cast<unsigned char>(b)};
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Shared loop of DecodeDisplayText and ToDisplayUtf8. keep is asked only about bytes below 0x80
// and decides whether the byte stays itself or becomes its glyph; for 0x20 to 0x7E both give the
// same character. Each pass consumes at least one byte and emits one character, so malformed input
// neither stalls the loop nor loses bytes.
template <class Keep>
std::u32string Decode(std::string_view text, Keep keep) {
  std::u32string out;
  // A character uses up one byte or more, so the result never has more elements than text has
  // bytes.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(keep(b) ? char32_t{b} : Cp437ToUnicode(b));
      ++i;
      continue;
    }
    const std::size_t len = Utf8SequenceLength(text, i);
    if (len > 1) {
      // The mask strips the length marker from the lead byte: 0x1F for two bytes, 0x0F for three,
      // 0x07 for four. For C3 BC the lead leaves 3, and (3 << 6) | 0x3C gives U+00FC.
      char32_t ch = b & (0xFF >> (len + 1));
      for (std::size_t k = 1; k < len; ++k)
        ch = (ch << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      // C1 control codes would act on a terminal; their bytes show as glyphs.
      if (ch >= 0xA0) {
        out.push_back(ch);
        i += len;
        continue;
      }
    }
    // Reached for a byte that starts no valid sequence and for a decoded C1 code. Only this one
    // byte is consumed, so C2 85 comes out as two glyphs, U+252C and then U+00E0.
    out.push_back(Cp437ToUnicode(b));
    ++i;
  }
  return out;
}

}  // namespace

// Only the second byte needs a range that depends on the lead byte; it is enough to shut out
// overlong forms, surrogates and values that are too large. Leads 80 to C1 and F5 to FF match no
// branch and give 0.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    // E0 9F BF would be U+07FF, which already fits in two bytes.
    if (b == 0xE0) lo = 0xA0;  // overlong
    // ED A0 80 would be U+D800, the first surrogate.
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    // F0 8F BF BF would be U+FFFF, which fits in three bytes.
    if (b == 0xF0) lo = 0x90;  // overlong
    // F4 90 80 80 would be U+110000.
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of s counts as invalid, and the reads below stay inside s. The
  // subtraction cannot wrap because i < s.size() was checked first.
  if (s.size() - i < len) return 0;
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < lo || b1 > hi) return 0;
  // Starts at the third byte, as the second has passed the narrower range test; a two-byte
  // sequence skips the loop.
  for (std::size_t k = 2; k < len; ++k)
    if (!IsContinuation(static_cast<unsigned char>(s[i + k]))) return 0;
  return len;
}

char32_t Cp437ToUnicode(unsigned char c) { return kGlyph[c]; }

// The result is a byte value or -1, so test for -1 before narrowing it to a char. PC glyphs map
// back to their control bytes: U+263A gives 1 and U+2302 gives 127.
int UnicodeToCp437(char32_t ch) {
  // ASCII, including the control codes that DecodeDisplayText may keep,
  // stands for itself.
  if (ch < 0x80) return static_cast<int>(ch);
  const auto& table = ReverseTable();
  // With byte 0 the probe sorts before any entry of the same code point, since the table's bytes
  // start at 1. The search therefore stops at the match or at the next larger glyph, and the
  // comparison below tells them apart.
  const auto it = std::lower_bound(table.begin(), table.end(), Pair{ch, 0});
  return it != table.end() && it->first == ch ? it->second : -1;
}

// TAB is not among the kept codes, so byte 9 becomes the glyph U+25CB even with keepControls set.
std::u32string DecodeDisplayText(std::string_view text, bool keepControls) {
  return Decode(text, [keepControls](unsigned char b) {
    return keepControls && (b == 7 || b == 8 || b == 10 || b == 13);
  });
}

// Surrogates and values past U+10FFFF have no UTF-8 form and are written as U+FFFD. Otherwise the
// lead byte carries the top bits and each following byte six more: U+263A becomes E2 98 BA.
void AppendUtf8(std::string& out, char32_t ch) {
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

// Other control codes turn into glyphs, so byte 27 is written as the arrow U+2190 and not as an
// escape.
std::string ToDisplayUtf8(std::string_view text) {
  const std::u32string chars = Decode(text, [](unsigned char b) {
    return b == '\r' || b == '\n' || b == '\t' || b == '\f';
  });
  std::string out;
  // An estimate, not a limit: a single byte can become three, as byte 1 does with U+263A, and the
  // string then grows.
  out.reserve(text.size() + text.size() / 2);
  for (char32_t ch : chars) AppendUtf8(out, ch);
  return out;
}

}  // namespace xConvert
