// The buffered output file: block writes at the 63,999-byte mark, emptying,
// long texts, and new versions of a file.
#include "run/outfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"
#include "support/dos.h"

namespace {

class OutFileTest : public testfix::IniFileTest {
 protected:
  void TearDown() override {
    if (run::OutIsOpen()) run::OutClose();
    IniFileTest::TearDown();
  }
  std::int64_t SizeOf(const std::string& name) const { return xDos::FileSizeOf(Path(name)); }
};

TEST_F(OutFileTest, WritesABlockOnlyWhenTheNextTextWouldNotFit) {
  std::string expected;
  run::OutCreate(Path("OUT.TXT"));
  EXPECT_TRUE(run::OutIsOpen());
  for (int i = 0; i < 300; ++i) {
    const std::string text(255, static_cast<char>('A' + i % 26));
    expected += text;
    run::OutWrite(text);
    if (i == 249) {
      EXPECT_EQ(SizeOf("OUT.TXT"), 0) << "250 texts still fit the buffer";
    }
    if (i == 250) {
      EXPECT_EQ(SizeOf("OUT.TXT"), 63750) << "the 251st text flushed the first 250";
    }
  }
  EXPECT_EQ(SizeOf("OUT.TXT"), 63750);
  run::OutClose();
  EXPECT_FALSE(run::OutIsOpen());
  EXPECT_EQ(Read("OUT.TXT"), expected);
  EXPECT_EQ(expected.size(), 76500u);
}

TEST_F(OutFileTest, TextsLongerThanTheBufferKeepTheirOrder) {
  const std::string longText(100000, 'x');
  run::OutCreate(Path("OUT.TXT"));
  run::OutWrite("head\n");
  run::OutWrite(longText);
  run::OutWrite("\ntail\n");
  run::OutClose();
  EXPECT_EQ(Read("OUT.TXT"), "head\n" + longText + "\ntail\n");
}

TEST_F(OutFileTest, VersionTakesOldBytesByCopyAndReplacesOnlyAtTheCommit) {
  const std::string old(200000, 'o');
  Write("OLD.TXT", old + "tail");
  xDos::InFile in(Path("OLD.TXT"));
  run::OutCreateVersion(Path("OLD.TXT"));
  run::OutWrite("head:");
  run::OutCopyFrom(in, 0, old.size());
  run::OutWrite(":12345");
  in.Close();
  EXPECT_EQ(Read("OLD.TXT"), old + "tail");
  run::OutCommit();
  EXPECT_EQ(Read("OLD.TXT"), "head:" + old + ":12345");

  run::OutCreateVersion(Path("NEW.TXT"));
  run::OutWrite("new");
  run::OutCommit();
  EXPECT_EQ(Read("NEW.TXT"), "new");
}

// What stands in the fixture's directory besides OLD.TXT: a working copy on
// disk has no name there.
std::vector<std::string> EntriesBesides(const std::filesystem::path& dir, const std::string& own) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != own) names.push_back(e.path().filename().string());
  return names;
}

std::string ReadAll(const std::string& path) {
  std::string all;
  xDos::InFile in(path);
  char buf[4096];
  for (std::size_t got; (got = in.Read(buf, sizeof buf)) > 0;) all.append(buf, got);
  return all;
}

TEST_F(OutFileTest, WorkingCopyMovesOnIntoAnUnnamedWorkFileBeyondItsBound) {
  const std::string old(5000, 'o');
  Write("OLD.TXT", "<" + old + ">");
  xDos::InFile in(Path("OLD.TXT"));
  struct Case {
    const char* what;
    std::uint64_t atMost;
    bool onDisk;
    bool inMemory;
  } cases[] = {{"within the bound", 5004, false, true},
               {"the last write goes beyond", 5003, false, false},
               {"the copy goes beyond", 5001, false, false},
               {"nothing fits", 0, false, false},
               {"on disk from the start", 100000, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run::WorkCopy room;
    room.bytes = "left over from before";
    room.bytes.reserve(10000);
    run::OutCreateWorkCopy(std::move(room), c.atMost, c.onDisk);
    run::OutWrite("a:");
    run::OutCopyFrom(in, 1, old.size());
    run::OutWrite(":z");
    EXPECT_EQ(run::OutInMemory(), c.inMemory);
    run::OutCommit();
    const run::WorkCopy state = run::OutTakeWorkCopy();
    EXPECT_FALSE(run::OutIsOpen());
    EXPECT_EQ(state.OnDisk(), !c.inMemory);
    if (c.inMemory) {
      EXPECT_EQ(state.bytes, "a:" + old + ":z");
      EXPECT_GE(state.bytes.capacity(), 10000u) << "the room is kept";
    } else {
      EXPECT_EQ(ReadAll(state.file.ReadablePath()), "a:" + old + ":z");
      EXPECT_TRUE(state.bytes.empty());
    }
    EXPECT_EQ(EntriesBesides(Path(""), "OLD.TXT"), std::vector<std::string>{});
  }
}

TEST_F(OutFileTest, AbandonedWorkingCopyLeavesNothingAndTheNextOutputWorks) {
  for (const bool onDisk : {false, true}) {
    SCOPED_TRACE(onDisk ? "on disk" : "in memory");
    run::OutCreateWorkCopy(run::WorkCopy{}, 1000, onDisk);
    run::OutWrite("abc");
    run::OutAbandonWork();
    EXPECT_FALSE(run::OutIsOpen());
    EXPECT_FALSE(run::OutTakeWorkCopy().OnDisk());
    EXPECT_EQ(EntriesBesides(Path(""), ""), std::vector<std::string>{});
    run::OutCreateVersion(Path("NEW.TXT"));
    run::OutWrite("new");
    run::OutCommit();
    EXPECT_EQ(Read("NEW.TXT"), "new");
    std::filesystem::remove(Path("NEW.TXT"));
  }
}

TEST_F(OutFileTest, CreateDiscardsTheOldContent) {
  Write("OUT.TXT", std::string(500, 'z'));
  run::OutCreate(Path("OUT.TXT"));
  run::OutWrite("a");
  run::OutClose();
  EXPECT_EQ(Read("OUT.TXT"), "a");
}

TEST_F(OutFileTest, WritingToAClosedFileIsARunTimeError) {
  try {
    run::OutWrite("x");
    FAIL() << "no run-time error";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, platform::kFileNotOpen);
  }
}

}  // namespace
