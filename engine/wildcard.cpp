// The wildcard matcher. It is not a pattern language: what a wildcard means
// depends on how many of each kind the pattern holds and where they stand.
#include "engine/wildcard.h"

#include <string>
#include <utility>

#include "run/runstate.h"
#include "screen/screen.h"
#include "support/strings.h"

namespace engine {
namespace {

constexpr std::string_view kFaultyPattern = "*** Fehlerhafte Jokernotierung ***";

// The byte 0 (from a bare /W) switches a wildcard off. Equal characters act
// as AnyRun only, so one pattern never counts as both kinds.
struct Wildcards {
  char one = 0;
  char any = 0;
  bool hasOne = false;
  bool hasAny = false;

  bool IsOne(char c) const { return hasOne && c == one; }
  bool IsAny(char c) const { return hasAny && c == any; }
};

Wildcards MakeWildcards(char oneChar, char anyRun) {
  Wildcards w;
  w.any = anyRun;
  w.hasAny = anyRun != '\0';
  w.one = oneChar;
  w.hasOne = oneChar != '\0' && oneChar != anyRun;
  return w;
}

// Deleting the first OneChar of p and the character at the same place in t,
// again and again, removes exactly the characters of t that stand under a
// OneChar of the original p; one pass does it without quadratic erasing.
void DropOneCharPositions(std::string& p, std::string& t, const Wildcards& w) {
  std::string keptP;
  std::string keptT;
  keptP.reserve(p.size());
  keptT.reserve(t.size());
  for (char c : p) {
    if (!w.IsOne(c)) keptP += c;
  }
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i >= p.size() || !w.IsOne(p[i])) keptT += t[i];
  }
  p = std::move(keptP);
  t = std::move(keptT);
}

std::string FirstChars(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

// All of s when it is shorter than n.
std::string LastChars(std::string_view s, std::size_t n) {
  return std::string(n >= s.size() ? s : s.substr(s.size() - n));
}

// An empty part is never contained.
bool Contains(std::string_view t, std::string_view part) {
  return !part.empty() && t.find(part) != std::string_view::npos;
}

std::string RemoveAnyRuns(std::string_view s, const Wildcards& w) {
  std::string out;
  for (char c : s) {
    if (!w.IsAny(c)) out += c;
  }
  return out;
}

// First start (0-based) where every character of q equals t's or is a
// OneChar, trying every start including the last; npos for an empty q or a
// t shorter than q.
std::size_t WindowSearch(std::string_view q, std::string_view t, const Wildcards& w) {
  if (q.empty() || t.size() < q.size()) return std::string_view::npos;
  for (std::size_t start = 0; start + q.size() <= t.size(); ++start) {
    std::size_t i = 0;
    while (i < q.size() && (q[i] == t[start + i] || w.IsOne(q[i]))) ++i;
    if (i == q.size()) return start;
  }
  return std::string_view::npos;
}

// One AnyRun: a prefix test, a suffix test, or both with overlap allowed.
bool MatchOneRun(std::string p, std::string t, int oneCount, const Wildcards& w) {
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
    const std::string p0 = p;
    const std::string t0 = t;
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

}  // namespace

bool WildcardMatchWith(std::string_view pattern, std::string_view text, char oneChar,
                       char anyRun, bool* faulty) {
  if (faulty != nullptr) *faulty = false;
  const Wildcards w = MakeWildcards(oneChar, anyRun);
  std::string p(pattern);
  std::string t(text);
  int anyCount = 0;
  int oneCount = 0;
  for (char c : p) {
    if (w.IsAny(c)) ++anyCount;
    if (w.IsOne(c)) ++oneCount;
  }

  if (anyCount == 0) {
    DropOneCharPositions(p, t, w);
    return p == t;
  }
  if (anyCount == 1) return MatchOneRun(std::move(p), std::move(t), oneCount, w);
  if (anyCount == 2 && oneCount == 0) {
    // Only the part between the two runs counts; what stands outside is ignored.
    const std::size_t first = p.find(w.any);
    const std::size_t second = p.find(w.any, first + 1);
    const std::string part = p.substr(first + 1, second - first - 1);
    return Contains(t, part) || t == part;
  }
  if (anyCount == 3 && oneCount == 0) {
    const std::string reduced = p.substr(1, p.size() - 2);
    const std::size_t mid = reduced.find(w.any);
    const std::string_view view(reduced);
    return (Contains(t, view.substr(0, mid)) && Contains(t, view.substr(mid + 1))) ||
           t == reduced;
  }
  if (anyCount == 2) return WindowSearch(RemoveAnyRuns(p, w), t, w) != std::string_view::npos;
  if (anyCount == 3) {
    p.erase(0, 1);
    const std::size_t mid = p.find(w.any);
    const std::string firstPart = p.substr(0, mid);
    const std::size_t found = WindowSearch(firstPart, t, w);
    if (found == std::string_view::npos) return false;
    // The second search starts on the last character of the first window.
    const std::string_view rest = std::string_view(t).substr(found + firstPart.size() - 1);
    return WindowSearch(RemoveAnyRuns(std::string_view(p).substr(mid + 1), w), rest, w) !=
           std::string_view::npos;
  }
  if (faulty != nullptr) *faulty = true;
  return p == t;
}

bool WildcardMatch(std::string_view pattern, std::string_view text) {
  bool faulty = false;
  const bool result = WildcardMatchWith(pattern, text, driver::Options.wildcardFirst,
                                        driver::Options.wildcardSecond, &faulty);
  // Straight to the screen, not through the message routes, so /Q shows it too.
  if (faulty) xCrt::WriteText(std::string(kFaultyPattern) + "\x07\r\n");
  return result;
}

bool LineMatches(std::string_view linePattern, std::string_view lineText) {
  return WildcardMatch(xConvert::UpperCase(linePattern), xConvert::UpperCase(lineText));
}

}  // namespace engine
