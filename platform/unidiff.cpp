// The unified diff. The common start and end of both versions are found by
// comparing bytes, so a small change of a large file splits only the few
// lines around it; the lines between are compared by the middle-snake
// algorithm of Myers, after the lines that occur on one side only have been
// taken out (no common subsequence can hold them).
#include "platform/unidiff.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

using Lines = std::vector<std::string_view>;

// The lines of `bytes`, each with its LF; the last one may lack it.
void SplitLines(std::string_view bytes, Lines& into) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const void* lf = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
    const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1 : bytes.size();
    into.push_back(bytes.substr(at, end - at));
    at = end;
  }
}

std::int64_t CountLines(std::string_view bytes) {
  return static_cast<std::int64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// Common starts and ends are compared a block at a time.
constexpr std::size_t kBlock = 4096;

// A comparison whose cost passes this many edit steps on one split gives up
// on finding the shortest script there and takes the rest as changed: still
// a correct diff, and the time stays bounded on files that share little.
constexpr int kMaxSplitCost = 4096;

// Marks the lines of a and b that are not part of one longest common
// subsequence (or, past kMaxSplitCost, of a long one).
class Comparison {
 public:
  Comparison(const std::vector<int>& a, const std::vector<int>& b, std::vector<char>& changedA,
             std::vector<char>& changedB)
      : a_(a), b_(b), changedA_(changedA), changedB_(changedB) {
    const std::size_t diagonals = a.size() + b.size() + 3;
    forward_.resize(diagonals);
    backward_.resize(diagonals);
    offset_ = static_cast<std::int64_t>(b.size()) + 1;
  }

  void Run() { Compare(0, static_cast<std::int64_t>(a_.size()), 0, static_cast<std::int64_t>(b_.size())); }

 private:
  std::int64_t& Fd(std::int64_t d) { return forward_[static_cast<std::size_t>(d + offset_)]; }
  std::int64_t& Bd(std::int64_t d) { return backward_[static_cast<std::size_t>(d + offset_)]; }

  void Compare(std::int64_t aLo, std::int64_t aHi, std::int64_t bLo, std::int64_t bHi) {
    while (aLo < aHi && bLo < bHi && a_[static_cast<std::size_t>(aLo)] == b_[static_cast<std::size_t>(bLo)]) ++aLo, ++bLo;
    while (aLo < aHi && bLo < bHi && a_[static_cast<std::size_t>(aHi - 1)] == b_[static_cast<std::size_t>(bHi - 1)])
      --aHi, --bHi;
    if (aLo == aHi || bLo == bHi) {
      MarkChanged(aLo, aHi, bLo, bHi);
      return;
    }
    std::int64_t x = 0, y = 0;
    if (!Split(aLo, aHi, bLo, bHi, x, y)) {
      MarkChanged(aLo, aHi, bLo, bHi);
      return;
    }
    Compare(aLo, x, bLo, y);
    Compare(x, aHi, y, bHi);
  }

  void MarkChanged(std::int64_t aLo, std::int64_t aHi, std::int64_t bLo, std::int64_t bHi) {
    for (std::int64_t i = aLo; i < aHi; ++i) changedA_[static_cast<std::size_t>(i)] = 1;
    for (std::int64_t j = bLo; j < bHi; ++j) changedB_[static_cast<std::size_t>(j)] = 1;
  }

  // A point (x, y) on a shortest edit path through the box, where the paths
  // from both corners meet. Diagonal d holds the points with x - y = d.
  bool Split(std::int64_t aLo, std::int64_t aHi, std::int64_t bLo, std::int64_t bHi, std::int64_t& xMid,
             std::int64_t& yMid) {
    const std::int64_t dMin = aLo - bHi, dMax = aHi - bLo;
    const std::int64_t fMid = aLo - bLo, bMid = aHi - bHi;
    const bool odd = ((fMid - bMid) & 1) != 0;
    std::int64_t fMin = fMid, fMax = fMid, bMin = bMid, bMax = bMid;
    Fd(fMid) = aLo;
    Bd(bMid) = aHi;
    auto A = [&](std::int64_t i) { return a_[static_cast<std::size_t>(i)]; };
    auto B = [&](std::int64_t j) { return b_[static_cast<std::size_t>(j)]; };
    for (int cost = 1; cost <= kMaxSplitCost; ++cost) {
      // One more edit step from the top left corner on every diagonal.
      if (fMin > dMin) Fd(--fMin - 1) = -1; else ++fMin;
      if (fMax < dMax) Fd(++fMax + 1) = -1; else --fMax;
      for (std::int64_t d = fMax; d >= fMin; d -= 2) {
        const std::int64_t low = Fd(d - 1), high = Fd(d + 1);
        std::int64_t x = low < high ? high : low + 1;
        std::int64_t y = x - d;
        while (x < aHi && y < bHi && A(x) == B(y)) ++x, ++y;
        Fd(d) = x;
        if (odd && bMin <= d && d <= bMax && Bd(d) <= x) {
          xMid = x;
          yMid = y;
          return true;
        }
      }
      // And from the bottom right corner.
      if (bMin > dMin) Bd(--bMin - 1) = INT64_MAX; else ++bMin;
      if (bMax < dMax) Bd(++bMax + 1) = INT64_MAX; else --bMax;
      for (std::int64_t d = bMax; d >= bMin; d -= 2) {
        const std::int64_t low = Bd(d - 1), high = Bd(d + 1);
        std::int64_t x = low < high ? low : high - 1;
        std::int64_t y = x - d;
        while (x > aLo && y > bLo && A(x - 1) == B(y - 1)) --x, --y;
        Bd(d) = x;
        if (!odd && fMin <= d && d <= fMax && x <= Fd(d)) {
          xMid = x;
          yMid = y;
          return true;
        }
      }
    }
    return false;
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<char>& changedA_;
  std::vector<char>& changedB_;
  std::vector<std::int64_t> forward_, backward_;
  std::int64_t offset_ = 0;
};

// Marks the lines of both sides that are no part of the common subsequence.
void MarkChanges(const Lines& a, const Lines& b, std::vector<char>& changedA, std::vector<char>& changedB) {
  changedA.assign(a.size(), 0);
  changedB.assign(b.size(), 0);
  // Lines as numbers, equal text equal number; and on which sides they occur.
  std::unordered_map<std::string_view, int> ids;
  std::vector<int> idA(a.size()), idB(b.size());
  std::vector<std::uint8_t> sides;
  auto idOf = [&](std::string_view line) {
    auto [it, added] = ids.try_emplace(line, static_cast<int>(ids.size()));
    if (added) sides.push_back(0);
    return it->second;
  };
  for (std::size_t i = 0; i < a.size(); ++i) sides[static_cast<std::size_t>(idA[i] = idOf(a[i]))] |= 1;
  for (std::size_t j = 0; j < b.size(); ++j) sides[static_cast<std::size_t>(idB[j] = idOf(b[j]))] |= 2;
  // A line that the other side lacks is changed whatever else holds.
  std::vector<int> keptA, keptB;
  std::vector<std::size_t> whereA, whereB;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (sides[static_cast<std::size_t>(idA[i])] == 3) {
      keptA.push_back(idA[i]);
      whereA.push_back(i);
    } else {
      changedA[i] = 1;
    }
  }
  for (std::size_t j = 0; j < b.size(); ++j) {
    if (sides[static_cast<std::size_t>(idB[j])] == 3) {
      keptB.push_back(idB[j]);
      whereB.push_back(j);
    } else {
      changedB[j] = 1;
    }
  }
  std::vector<char> keptChangedA(keptA.size(), 0), keptChangedB(keptB.size(), 0);
  Comparison(keptA, keptB, keptChangedA, keptChangedB).Run();
  for (std::size_t k = 0; k < keptA.size(); ++k)
    if (keptChangedA[k]) changedA[whereA[k]] = 1;
  for (std::size_t k = 0; k < keptB.size(); ++k)
    if (keptChangedB[k]) changedB[whereB[k]] = 1;
}

// A run of changed lines: old lines [oldAt, oldAt + oldCount) give way to new
// lines [newAt, newAt + newCount).
struct Change {
  std::size_t oldAt, oldCount, newAt, newCount;
};

std::vector<Change> ChangesOf(const std::vector<char>& changedA, const std::vector<char>& changedB) {
  std::vector<Change> changes;
  std::size_t i = 0, j = 0;
  while (i < changedA.size() || j < changedB.size()) {
    if (i < changedA.size() && j < changedB.size() && !changedA[i] && !changedB[j]) {
      ++i, ++j;
      continue;
    }
    Change c{i, 0, j, 0};
    while (i < changedA.size() && changedA[i]) ++i, ++c.oldCount;
    while (j < changedB.size() && changedB[j]) ++j, ++c.newCount;
    changes.push_back(c);
  }
  return changes;
}

// Buffered output to the sink.
class Output {
 public:
  explicit Output(const DiffSink& sink) : sink_(sink) {}
  ~Output() { Flush(); }
  void Add(std::string_view s) {
    text_ += s;
    if (text_.size() >= 64 * 1024) Flush();
  }
  void Line(char mark, std::string_view line) {
    text_ += mark;
    Add(line);
    if (line.empty() || line.back() != '\n') Add("\n\\ No newline at end of file\n");
  }
  void Flush() {
    if (text_.empty()) return;
    sink_(text_);
    text_.clear();
  }

 private:
  const DiffSink& sink_;
  std::string text_;
};

// A range as the hunk header gives it: an empty range by the line before it.
std::string Range(std::int64_t first, std::size_t count) {
  if (count == 0) return std::to_string(first - 1) + ",0";
  if (count == 1) return std::to_string(first);
  return std::to_string(first) + "," + std::to_string(count);
}

}  // namespace

void WriteUnifiedDiff(std::string_view oldName, std::string_view newName, std::string_view oldBytes,
                      std::string_view newBytes, const DiffSink& out, int context) {
  if (oldBytes == newBytes) return;
  // The common start, as whole lines.
  const std::size_t shorter = std::min(oldBytes.size(), newBytes.size());
  std::size_t same = 0;
  while (same + kBlock <= shorter && std::memcmp(oldBytes.data() + same, newBytes.data() + same, kBlock) == 0)
    same += kBlock;
  while (same < shorter && oldBytes[same] == newBytes[same]) ++same;
  const std::size_t lastLf = same == 0 ? std::string_view::npos : oldBytes.rfind('\n', same - 1);
  const std::size_t head = lastLf == std::string_view::npos ? 0 : lastLf + 1;
  // The common end, as whole lines, not reaching into the start.
  std::size_t tailBytes = 0;
  while (tailBytes + kBlock <= shorter - head &&
         std::memcmp(oldBytes.data() + oldBytes.size() - tailBytes - kBlock,
                     newBytes.data() + newBytes.size() - tailBytes - kBlock, kBlock) == 0)
    tailBytes += kBlock;
  while (tailBytes < shorter - head &&
         oldBytes[oldBytes.size() - 1 - tailBytes] == newBytes[newBytes.size() - 1 - tailBytes])
    ++tailBytes;
  // The common end begins at a line start on both sides: after an LF inside
  // it, or where both sides have one just before it.
  std::size_t tail = 0;
  if (tailBytes > 0) {
    const std::size_t oldTail = oldBytes.size() - tailBytes, newTail = newBytes.size() - tailBytes;
    const bool bothAtLineStart = (oldTail == head || oldBytes[oldTail - 1] == '\n') &&
                                 (newTail == head || newBytes[newTail - 1] == '\n');
    if (bothAtLineStart) {
      tail = tailBytes;
    } else {
      const std::size_t lf = oldBytes.find('\n', oldTail);
      tail = lf == std::string_view::npos ? 0 : oldBytes.size() - (lf + 1);
    }
  }
  const std::string_view oldMiddle = oldBytes.substr(head, oldBytes.size() - tail - head);
  const std::string_view newMiddle = newBytes.substr(head, newBytes.size() - tail - head);

  // The window: up to `context` common lines before and after the middle.
  const std::string_view start = oldBytes.substr(0, head), end = oldBytes.substr(oldBytes.size() - tail);
  Lines before, after;
  {
    std::size_t from = start.size();
    for (int k = 0; k < context && from > 0; ++k) {
      const std::size_t lf = from >= 2 ? start.rfind('\n', from - 2) : std::string_view::npos;
      from = lf == std::string_view::npos ? 0 : lf + 1;
    }
    SplitLines(start.substr(from), before);
    std::size_t to = 0;
    for (int k = 0; k < context && to < end.size(); ++k) {
      const std::size_t lf = end.find('\n', to);
      to = lf == std::string_view::npos ? end.size() : lf + 1;
    }
    SplitLines(end.substr(0, to), after);
  }
  Lines a = before, b = before;
  SplitLines(oldMiddle, a);
  SplitLines(newMiddle, b);
  a.insert(a.end(), after.begin(), after.end());
  b.insert(b.end(), after.begin(), after.end());
  const std::int64_t firstLine = CountLines(start) - static_cast<std::int64_t>(before.size()) + 1;

  std::vector<char> changedA, changedB;
  MarkChanges(a, b, changedA, changedB);
  const std::vector<Change> changes = ChangesOf(changedA, changedB);

  Output o(out);
  o.Add("--- ");
  o.Add(oldName);
  o.Add("\n+++ ");
  o.Add(newName);
  o.Add("\n");
  const std::size_t ctx = static_cast<std::size_t>(context);
  for (std::size_t h = 0; h < changes.size();) {
    // Changes whose contexts meet or touch share one hunk.
    std::size_t last = h;
    while (last + 1 < changes.size() &&
           changes[last + 1].oldAt - (changes[last].oldAt + changes[last].oldCount) <= 2 * ctx)
      ++last;
    const Change& first = changes[h];
    const Change& final = changes[last];
    const std::size_t oldFrom = first.oldAt - std::min(ctx, first.oldAt);
    const std::size_t newFrom = first.newAt - std::min(ctx, first.newAt);
    const std::size_t oldTo = std::min(a.size(), final.oldAt + final.oldCount + ctx);
    const std::size_t newTo = std::min(b.size(), final.newAt + final.newCount + ctx);
    o.Add("@@ -" + Range(firstLine + static_cast<std::int64_t>(oldFrom), oldTo - oldFrom) + " +" +
          Range(firstLine + static_cast<std::int64_t>(newFrom), newTo - newFrom) + " @@\n");
    std::size_t i = oldFrom;
    for (std::size_t k = h; k <= last; ++k) {
      const Change& c = changes[k];
      for (; i < c.oldAt; ++i) o.Line(' ', a[i]);
      for (std::size_t n = 0; n < c.oldCount; ++n) o.Line('-', a[c.oldAt + n]);
      for (std::size_t n = 0; n < c.newCount; ++n) o.Line('+', b[c.newAt + n]);
      i = c.oldAt + c.oldCount;
    }
    for (; i < oldTo; ++i) o.Line(' ', a[i]);
    h = last + 1;
  }
}

}  // namespace platform
