// The one UTF-8 codec: sequence lengths, decoding, encoding, and the split of
// text into characters. Every layer that reads or writes UTF-8 uses these.
// Pure functions; nothing here talks to the host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf8 {

inline bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length a sequence that starts with lead byte b must have: 1 for ASCII,
// 2 to 4 for a lead byte, 0 for a byte that starts no valid sequence.
std::size_t LeadLength(unsigned char b);

// Length of the valid UTF-8 sequence that starts at s[i] (1 for ASCII), or 0
// when none does; overlong forms, surrogates and values above U+10FFFF are
// not valid.
std::size_t SequenceLength(std::string_view s, std::size_t i);

// True when s[i..] is the start of a valid sequence that the end of s cuts
// short: more bytes could still complete it.
bool IsIncomplete(std::string_view s, std::size_t i);

// The code point of the valid sequence of `len` bytes at s[i].
char32_t Decode(std::string_view s, std::size_t i, std::size_t len);

// Appends the UTF-8 form of one code point; a surrogate or a value above
// U+10FFFF is written as U+FFFD.
void Append(std::string& out, char32_t ch);

// The splitter: the bytes of the character at s[i], a valid sequence as a
// whole and any other byte alone (so a text in code page 437, UTF-8 or a mix
// of both splits into what a person reads as characters). 0 at the end.
inline std::size_t CharLength(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const std::size_t len = SequenceLength(s, i);
  return len == 0 ? 1 : len;
}

// The start of the last character of s (0 for an empty s).
std::size_t LastCharStart(std::string_view s);

}  // namespace platform::utf8
