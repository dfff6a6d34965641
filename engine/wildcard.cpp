// The wildcard matcher. It is not a pattern language: what a wildcard means
// depends on how many of each kind the pattern holds and where they stand.
#include "engine/wildcard.h"

#include <array>
#include <string>
#include <utility>

#include "platform/utf8.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "support/cp437.h"
#include "support/strings.h"

namespace engine {
namespace {

constexpr std::string_view kFaultyPattern = "*** Fehlerhafte Jokernotierung ***";

// The rules below work on units: bytes, or in UTF-8 text whole characters.
// The unit 0 (from a bare /W) switches a wildcard off. Equal characters act
// as AnyRun only, so one pattern never counts as both kinds.
template <class Unit>
struct Wildcards {
  Unit one = 0;
  Unit any = 0;
  bool hasOne = false;
  bool hasAny = false;

  bool IsOne(Unit c) const { return hasOne && c == one; }
  bool IsAny(Unit c) const { return hasAny && c == any; }
};

template <class Unit>
Wildcards<Unit> MakeWildcards(Unit oneChar, Unit anyRun) {
  Wildcards<Unit> w;
  w.any = anyRun;
  w.hasAny = anyRun != 0;
  w.one = oneChar;
  w.hasOne = oneChar != 0 && oneChar != anyRun;
  return w;
}

// Deleting the first OneChar of p and the character at the same place in t,
// again and again, removes exactly the characters of t that stand under a
// OneChar of the original p; one pass does it without quadratic erasing.
template <class Str, class W>
void DropOneCharPositions(Str& p, Str& t, const W& w) {
  Str keptP;
  Str keptT;
  keptP.reserve(p.size());
  keptT.reserve(t.size());
  for (auto c : p) {
    if (!w.IsOne(c)) keptP += c;
  }
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i >= p.size() || !w.IsOne(p[i])) keptT += t[i];
  }
  p = std::move(keptP);
  t = std::move(keptT);
}

template <class Str>
Str FirstChars(const Str& s, std::size_t n) {
  return s.substr(0, n);
}

// All of s when it is shorter than n.
template <class Str>
Str LastChars(const Str& s, std::size_t n) {
  return n >= s.size() ? s : s.substr(s.size() - n);
}

// An empty part is never contained.
template <class Str>
bool Contains(const Str& t, const Str& part) {
  return !part.empty() && t.find(part) != Str::npos;
}

template <class Str, class W>
Str RemoveAnyRuns(const Str& s, const W& w) {
  Str out;
  for (auto c : s) {
    if (!w.IsAny(c)) out += c;
  }
  return out;
}

// First start (0-based) where every character of q equals t's or is a
// OneChar, trying every start including the last; npos for an empty q or a
// t shorter than q.
template <class Str, class W>
std::size_t WindowSearch(const Str& q, const Str& t, const W& w) {
  if (q.empty() || t.size() < q.size()) return Str::npos;
  for (std::size_t start = 0; start + q.size() <= t.size(); ++start) {
    std::size_t i = 0;
    while (i < q.size() && (q[i] == t[start + i] || w.IsOne(q[i]))) ++i;
    if (i == q.size()) return start;
  }
  return Str::npos;
}

// One AnyRun: a prefix test, a suffix test, or both with overlap allowed.
template <class Str, class W>
bool MatchOneRun(Str p, Str t, int oneCount, const W& w) {
  const std::size_t k = p.find(w.any);
  const std::size_t m = p.size();
  bool result = false;
  if (k == m - 1) {
    p = FirstChars(p, k);
    t = FirstChars(t, k);
  } else if (k == 0) {
    p.erase(0, 1);
    t = LastChars(t, p.size());
  } else if (oneCount == 0) {
    result = p.compare(0, k, FirstChars(t, k)) == 0 && LastChars(t, m - k - 1) == p.substr(k + 1);
  } else {
    const Str p0 = p;
    const Str t0 = t;
    DropOneCharPositions(p, t, w);
    const std::size_t reducedK = p.find(w.any);
    if (p.compare(0, reducedK, FirstChars(t, reducedK)) == 0) {
      p = p0.substr(p0.find(w.any) + 1);
      t = LastChars(t0, p.size());
      DropOneCharPositions(p, t, w);
      result = p == t;
    }
  }
  DropOneCharPositions(p, t, w);
  return result || p == t;
}

// DropOneCharPositions(p, t) followed by p == t, without building either
// string: the line commands ask this of every line.
template <class View, class W>
bool EqualBesideOneChars(View p, View t, const W& w) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    while (i < p.size() && w.IsOne(p[i])) ++i;
    while (j < t.size() && j < p.size() && w.IsOne(p[j])) ++j;
    const bool pDone = i == p.size();
    const bool tDone = j == t.size();
    if (pDone || tDone) return pDone && tDone;
    if (p[i] != t[j]) return false;
    ++i;
    ++j;
  }
}

template <class Unit, class W>
bool Match(std::basic_string_view<Unit> pv, std::basic_string_view<Unit> tv, const W& w, bool* faulty) {
  using Str = std::basic_string<Unit>;
  int anyCount = 0;
  int oneCount = 0;
  for (auto c : pv) {
    if (w.IsAny(c)) ++anyCount;
    if (w.IsOne(c)) ++oneCount;
  }

  if (anyCount == 0) return EqualBesideOneChars(pv, tv, w);
  if (anyCount == 1) {
    // A run at either end needs no copies: a prefix or a suffix test.
    const std::size_t k = pv.find(w.any);
    if (k == pv.size() - 1) return EqualBesideOneChars(pv.substr(0, k), tv.substr(0, k), w);
    if (k == 0) {
      const auto rest = pv.substr(1);
      return EqualBesideOneChars(rest, tv.size() <= rest.size() ? tv : tv.substr(tv.size() - rest.size()), w);
    }
    return MatchOneRun(Str(pv), Str(tv), oneCount, w);
  }
  Str p(pv);
  const Str t(tv);
  if (anyCount == 2 && oneCount == 0) {
    // Only the part between the two runs counts; what stands outside is ignored.
    const std::size_t first = p.find(w.any);
    const std::size_t second = p.find(w.any, first + 1);
    const Str part = p.substr(first + 1, second - first - 1);
    return Contains(t, part) || t == part;
  }
  if (anyCount == 3 && oneCount == 0) {
    const Str reduced = p.substr(1, p.size() - 2);
    const std::size_t mid = reduced.find(w.any);
    return (Contains(t, reduced.substr(0, mid)) && Contains(t, reduced.substr(mid + 1))) || t == reduced;
  }
  if (anyCount == 2) return WindowSearch(RemoveAnyRuns(p, w), t, w) != Str::npos;
  if (anyCount == 3) {
    p.erase(0, 1);
    const std::size_t mid = p.find(w.any);
    const Str firstPart = p.substr(0, mid);
    const std::size_t found = WindowSearch(firstPart, t, w);
    if (found == Str::npos) return false;
    // The second search starts on the last character of the first window.
    const Str rest = t.substr(found + firstPart.size() - 1);
    return WindowSearch(RemoveAnyRuns(p.substr(mid + 1), w), rest, w) != Str::npos;
  }
  if (faulty != nullptr) *faulty = true;
  return p == t;
}

// A wildcard as given: empty or the byte 0 is none; one byte; or one UTF-8
// character.
struct WildcardChar {
  std::string_view bytes;
  bool off() const { return bytes.empty() || bytes == std::string_view("\0", 1); }
  bool singleByte() const { return bytes.size() == 1; }
};

bool IsAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool ValidUtf8(std::string_view s, bool& multiByte) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = platform::utf8::SequenceLength(s, i);
    if (n == 0) return false;
    if (n > 1) multiByte = true;
    i += n;
  }
  return true;
}

// Only for text that ValidUtf8 has accepted.
std::u32string Characters(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = platform::utf8::CharLength(s, i);
    out += platform::utf8::Decode(s, i, n);
    i += n;
  }
  return out;
}

// A wildcard of several bytes is none in byte-wise text.
bool MatchBytes(std::string_view pattern, std::string_view text, const WildcardChar& one, const WildcardChar& any,
                bool* faulty) {
  const auto unit = [](const WildcardChar& c) { return c.off() || !c.singleByte() ? '\0' : c.bytes[0]; };
  return Match(pattern, text, MakeWildcards(unit(one), unit(any)), faulty);
}

// Straight to the screen, not through the message routes, so /Q shows it too.
void AnnounceFaulty(bool faulty) {
  if (faulty) run::WriteUnrouted(std::string(kFaultyPattern) + "\x07\r\n");
}

}  // namespace

bool WildcardMatchWith(std::string_view pattern, std::string_view text, std::string_view oneChar,
                       std::string_view anyRun, bool* faulty) {
  if (faulty != nullptr) *faulty = false;
  const WildcardChar one{oneChar}, any{anyRun};
  // A pattern without the first byte of either wildcard holds neither, byte
  // by byte or as characters: it fits only the same text. Most section names
  // are such, and a large file has thousands of sections to try.
  const auto absent = [&](const WildcardChar& c) { return c.off() || pattern.find(c.bytes[0]) == std::string_view::npos; };
  if (absent(one) && absent(any)) return pattern == text;
  // Characters, not bytes, where pattern, text and wildcards are all UTF-8
  // and one of them holds a character of several bytes. A wildcard given as
  // one byte of code page 437 keeps the match byte-wise.
  // Pattern and text in ASCII match byte-wise: a wildcard of several bytes
  // cannot stand in them, and as a character it would change nothing.
  bool multiByte = false;
  const bool utf8 = !(IsAscii(pattern) && IsAscii(text)) && ValidUtf8(pattern, multiByte) && ValidUtf8(text, multiByte) &&
                    ValidUtf8(oneChar, multiByte) && ValidUtf8(anyRun, multiByte);
  if (utf8 && multiByte) {
    const auto unit = [](const WildcardChar& c) { return c.off() ? U'\0' : Characters(c.bytes)[0]; };
    const std::u32string p = Characters(pattern);
    const std::u32string t = Characters(text);
    return Match(std::u32string_view(p), std::u32string_view(t), MakeWildcards(unit(one), unit(any)), faulty);
  }
  return MatchBytes(pattern, text, one, any, faulty);
}

bool WildcardMatchWith(std::string_view pattern, std::string_view text, char oneChar, char anyRun,
                       bool* faulty) {
  return WildcardMatchWith(pattern, text, std::string_view(&oneChar, 1), std::string_view(&anyRun, 1), faulty);
}

bool HoldsWildcard(std::string_view text) {
  for (const std::string& c : {run::Options.wildcardFirst, run::Options.wildcardSecond}) {
    if (!WildcardChar{c}.off() && text.find(c) != std::string_view::npos) return true;
  }
  return false;
}

bool WildcardMatch(std::string_view pattern, std::string_view text) {
  bool faulty = false;
  const bool result = WildcardMatchWith(pattern, text, std::string_view(run::Options.wildcardFirst),
                                        std::string_view(run::Options.wildcardSecond), &faulty);
  AnnounceFaulty(faulty);
  return result;
}

bool LineMatches(std::string_view linePattern, std::string_view lineText) {
  // A line command tries one pattern on every line: the pattern is folded
  // once, each line into a buffer that is reused. ASCII text folds through
  // the table byte by byte; only other text takes the general way.
  static std::string pattern;
  static std::string upperPattern;
  static bool patternAscii = true;
  static std::string upperText;
  if (linePattern != pattern) {
    pattern = linePattern;
    upperPattern = xConvert::UpperCase(linePattern);
    patternAscii = IsAscii(upperPattern);
  }
  static const std::array<char, 256> upper = [] {
    std::array<char, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c)
      table[c] = static_cast<char>(xConvert::UpCaseChar(static_cast<unsigned char>(c)));
    return table;
  }();
  upperText.resize(lineText.size());
  unsigned char high = 0;
  for (std::size_t i = 0; i < lineText.size(); ++i) {
    const auto c = static_cast<unsigned char>(lineText[i]);
    high |= c;
    upperText[i] = upper[c];
  }
  if (high >= 0x80) {
    upperText = xConvert::UpperCase(lineText);
  } else if (patternAscii) {
    bool faulty = false;
    const bool result = MatchBytes(upperPattern, upperText, WildcardChar{run::Options.wildcardFirst},
                                   WildcardChar{run::Options.wildcardSecond}, &faulty);
    AnnounceFaulty(faulty);
    return result;
  }
  return WildcardMatch(upperPattern, upperText);
}

}  // namespace engine
