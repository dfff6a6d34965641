// A command that walks every section reads each byte of the file once,
// whatever it drops or changes on the way: seen through a read window made
// small, so that a few KiB move it hundreds of times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/inidoc.h"
#include "engine/run_command.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"
#include "textstore/textbase.h"

namespace {

std::vector<std::pair<std::int64_t, std::size_t>> gReads;
void NoteRead(std::int64_t offset, std::size_t length) { gReads.emplace_back(offset, length); }

class OnePassTest : public testfix::IniFileTest {
 protected:
  void TearDown() override {
    xText::SetReadObserverForTests(nullptr);
    xText::ResetTextBase();
    IniFileTest::TearDown();
  }
};

// 150 sections of ten keys and two blank lines; `after` is the file once
// `treat` has made each key line what the command makes of it ("" drops it)
// and `blanks` is what the two blank lines become.
struct Built {
  std::string before, after;
};
template <class Treat>
Built Build(Treat treat, const std::string& blanks) {
  Built b;
  for (int s = 0; s < 150; ++s) {
    const std::string header = "[S" + std::to_string(s) + "]\n";
    b.before += header;
    b.after += header;
    for (int k = 0; k < 10; ++k) {
      const std::string line = "k" + std::to_string(k) + "=v" + std::to_string(s) + "\n";
      b.before += line;
      b.after += treat(k, line);
    }
    b.before += "\n\n";
    b.after += blanks;
  }
  return b;
}

TEST_F(OnePassTest, EveryByteIsReadOnceWhateverTheCommandDropsOrChanges) {
  const auto keep = [](int, const std::string& line) { return line; };
  struct Case {
    const char* what;
    std::vector<std::string> tokens;
    Built file;
  };
  const std::vector<Case> cases = {
      {"ZL, a line of every section dropped", {"ZL", "????", "k5=?"},
       Build([](int k, const std::string& line) { return k == 5 ? std::string() : line; }, "\n\n")},
      {"ZL, every key line dropped", {"ZL", "????", "k#=?"}, Build([](int, const std::string&) { return std::string(); }, "\n\n")},
      {"ZE, a line of every section changed", {"ZE", "????", "k3=?", "k3=new"},
       Build([](int k, const std::string& line) { return k == 3 ? std::string("k3=new\n") : line; }, "\n\n")},
      {"XX, blank lines removed", {"XX"}, Build(keep, "\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run::ResetRunState();
    run::Options.maxActions = 100000;
    xText::ResetTextBase();
    xText::SetMemoryIndex(true);
    xText::SetWindowSizeForTests(64);
    Write("TEST.INI", c.file.before);
    SetTokens({"TEST.INI"});
    for (std::size_t i = 0; i < c.tokens.size(); ++i) run::Tokens[i + 2] = c.tokens[i];
    engine::LoadIniDocument();
    gReads.clear();
    xText::SetReadObserverForTests(NoteRead);
    testfix::RunCommand(c.tokens[0]);
    xText::SetReadObserverForTests(nullptr);
    xText::ReleaseTextIndex();

    EXPECT_EQ(Read("TEST.INI"), c.file.after);
    EXPECT_EQ(run::State.lastErrorNumber, 0);
    // The reads, in order of their offsets, follow one another without a
    // gap or an overlap, from the first byte to the last.
    std::sort(gReads.begin(), gReads.end());
    std::int64_t next = 0;
    for (const auto& [offset, length] : gReads) {
      ASSERT_EQ(offset, next) << "a read at " << offset << " after the bytes up to " << next;
      next = offset + static_cast<std::int64_t>(length);
    }
    EXPECT_EQ(next, static_cast<std::int64_t>(c.file.before.size()));
  }
}

TEST_F(OnePassTest, SectionPassOfManySectionsNeedsNoReadBeyondTheScan) {
  // Every header the scan saw is at hand, however many there are; the file
  // does not fit the window.
  std::string bytes;
  for (int s = 1; s <= 20000; ++s) bytes += "[S" + std::to_string(s) + "]\nk=v\n";
  xText::ResetTextBase();
  xText::SetMemoryIndex(true);
  xText::SetWindowSizeForTests(4096);
  Write("TEST.INI", bytes);
  SetTokens({"TEST.INI", "ZX", "[S1]", "k=?"});
  gReads.clear();
  xText::SetReadObserverForTests(NoteRead);
  engine::LoadIniDocument();
  xText::SetReadObserverForTests(nullptr);
  EXPECT_EQ(engine::SectionIndex.Count, 20000);
  EXPECT_EQ(engine::SectionIndex.Entries[20000].Name, "[S20000]");
  EXPECT_TRUE(gReads.empty()) << gReads.size() << " reads, the first at " << gReads.front().first;
  xText::ReleaseTextIndex();
}

}  // namespace
