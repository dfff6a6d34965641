// The unified diff: byte for byte what `diff -u` writes where the change is
// unambiguous, and always a patch that turns the old bytes into the new.
#include "platform/unidiff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/host_fixture.h"

namespace {

using hosttest::ReadText;
using hosttest::WriteText;

std::string Diff(const std::string& oldBytes, const std::string& newBytes, const std::string& oldName = "f.ini",
                 const std::string& newName = "f.ini") {
  std::string text;
  platform::WriteUnifiedDiff(oldName, newName, oldBytes, newBytes, [&](std::string_view s) { text += s; });
  return text;
}

std::string Numbered(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line" + std::to_string(i) + "\n";
  return s;
}

class UnifiedDiffTest : public hosttest::HostTest {
 protected:
  // What GNU diff writes for the same two files, labelled as ours are.
  std::string GnuDiff(const std::string& oldBytes, const std::string& newBytes) {
    WriteText(P("old"), oldBytes);
    WriteText(P("new"), newBytes);
    const std::string cmd = "cd " + dir_ + " && diff -u --label f.ini --label f.ini old new > out; test $? -le 1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return ReadText(P("out"));
  }
  // The new bytes as patch makes them from the old ones and the diff.
  std::string Patched(const std::string& oldBytes, const std::string& diff) {
    WriteText(P("f.ini"), oldBytes);
    WriteText(P("d.patch"), diff);
    const std::string cmd = "cd " + dir_ + " && patch -s -p0 --no-backup-if-mismatch < d.patch";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << diff;
    return ReadText(P("f.ini"));
  }
};

TEST_F(UnifiedDiffTest, WritesTheFormOfDiffU) {
  struct Case {
    const char* what;
    std::string oldBytes, newBytes, expected;
  } cases[] = {
      {"one line in the middle, three lines of context", "a\nb\nc\nd\ne\nf\ng\nh\n", "a\nb\nc\nd\nE\nf\ng\nh\n",
       "--- f.ini\n+++ f.ini\n@@ -2,7 +2,7 @@\n b\n c\n d\n-e\n+E\n f\n g\n h\n"},
      {"both last lines without a line end", "a\nb", "a\nc",
       "--- f.ini\n+++ f.ini\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
       "\\ No newline at end of file\n"},
      {"a line end added to the last line", "a\nb", "a\nb\n",
       "--- f.ini\n+++ f.ini\n@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
      {"CR LF lines keep their CR", "k=1\r\nv=2\r\n", "k=1\r\nv=3\r\n",
       "--- f.ini\n+++ f.ini\n@@ -1,2 +1,2 @@\n k=1\r\n-v=2\r\n+v=3\r\n"},
      {"code page 437 bytes stand as they are", "[Gr\x94\xE1""e]\r\n", "[Gr\x99\xE1""e]\r\n",
       "--- f.ini\n+++ f.ini\n@@ -1 +1 @@\n-[Gr\x94\xE1""e]\r\n+[Gr\x99\xE1""e]\r\n"},
      {"an empty old side", "", "x\r\ny\r\n", "--- f.ini\n+++ f.ini\n@@ -0,0 +1,2 @@\n+x\r\n+y\r\n"},
      {"everything deleted", "x\n", "", "--- f.ini\n+++ f.ini\n@@ -1 +0,0 @@\n-x\n"},
      {"a line inserted after the last", "a\nb\n", "a\nb\nc\n", "--- f.ini\n+++ f.ini\n@@ -1,2 +1,3 @@\n a\n b\n+c\n"},
      {"equal bytes give nothing", "a\r\nb", "a\r\nb", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Diff(c.oldBytes, c.newBytes), c.expected);
  }
}

TEST_F(UnifiedDiffTest, NamesBothSidesAsGiven) {
  EXPECT_EQ(Diff("", "a\n", "/dev/null", "new target.txt"), "--- /dev/null\n+++ new target.txt\n@@ -0,0 +1 @@\n+a\n");
}

// Where only one shortest script exists, GNU diff's hunks are ours: changes
// whose context lines meet share a hunk, farther ones get one each.
TEST_F(UnifiedDiffTest, GroupsChangesIntoHunksAsDiffDoes) {
  const std::string base = Numbered(1, 30);
  auto changed = [&](std::vector<int> lines) {
    std::string s;
    for (int i = 1; i <= 30; ++i) {
      const bool hit = std::find(lines.begin(), lines.end(), i) != lines.end();
      s += (hit ? "changed" : "line") + std::to_string(i) + "\n";
    }
    return s;
  };
  struct Case {
    const char* what;
    std::string newBytes;
  } cases[] = {
      {"six lines between two changes: one hunk", changed({5, 12})},
      {"seven lines between: two hunks", changed({5, 13})},
      {"a change on the first and on the last line", changed({1, 30})},
      {"lines inserted and deleted", Numbered(1, 4) + "new\nnewer\n" + Numbered(8, 20) + Numbered(22, 30)},
      {"the last line loses its line end", Numbered(1, 29) + "line30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Diff(base, c.newBytes), GnuDiff(base, c.newBytes));
  }
}

// Repeated lines make many scripts equally short; whichever is taken, patch
// must give the new bytes back exactly.
TEST_F(UnifiedDiffTest, PatchTurnsTheOldBytesIntoTheNew) {
  std::mt19937 random(18);
  const std::vector<std::string> texts = {"[s]\r\n", "k=1\r\n", "k=2\n", "\r\n", "\n", "x\x84y\n", ";c\r\n"};
  auto line = [&] { return texts[random() % texts.size()]; };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::string> lines(random() % 40);
    for (auto& l : lines) l = line();
    std::vector<std::string> edited = lines;
    for (int e = static_cast<int>(random() % 6); e > 0; --e) {
      const std::size_t at = edited.empty() ? 0 : random() % edited.size();
      switch (random() % 3) {
        case 0: edited.insert(edited.begin() + static_cast<long>(at), line()); break;
        case 1: if (!edited.empty()) edited.erase(edited.begin() + static_cast<long>(at)); break;
        default: if (!edited.empty()) edited[at] = line(); break;
      }
    }
    std::string oldBytes, newBytes;
    for (auto& l : lines) oldBytes += l;
    for (auto& l : edited) newBytes += l;
    // Now and then a last line without its line end.
    if (round % 4 == 1 && !oldBytes.empty()) oldBytes.pop_back();
    if (round % 4 == 2 && !newBytes.empty()) newBytes.pop_back();
    const std::string diff = Diff(oldBytes, newBytes);
    if (oldBytes == newBytes) {
      EXPECT_EQ(diff, "");
      continue;
    }
    EXPECT_EQ(Patched(oldBytes, diff), newBytes);
  }
}

// Two files of the same lines in another order: the comparison gives up on
// the shortest script, and the diff must still be right.
TEST_F(UnifiedDiffTest, AShuffledLargeFileStillPatchesExactly) {
  std::mt19937 random(7);
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) lines.push_back("key" + std::to_string(random() % 500) + "=v\r\n");
  std::string oldBytes, newBytes;
  for (auto& l : lines) oldBytes += l;
  std::shuffle(lines.begin(), lines.end(), random);
  for (auto& l : lines) newBytes += l;
  EXPECT_EQ(Patched(oldBytes, Diff(oldBytes, newBytes)), newBytes);
}

}  // namespace
