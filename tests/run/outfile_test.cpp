// The buffered output file: block writes at the 63,999-byte mark, emptying,
// long texts, and new versions of a file.
#include "run/outfile.h"

#include <gtest/gtest.h>

#include <string>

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

TEST_F(OutFileTest, MemoryContentMovesOnIntoAWorkFileBeyondItsBound) {
  const std::string old(5000, 'o');
  Write("OLD.TXT", "<" + old + ">");
  xDos::InFile in(Path("OLD.TXT"));
  int drawn = 0;
  const run::WorkNameDrawer draw = [&] { return Path("WORK" + std::to_string(++drawn) + ".WRK"); };
  struct Case {
    const char* what;
    std::uint64_t atMost;
    bool inMemory;
  } cases[] = {{"within the bound", 5004, true}, {"the last write goes beyond", 5003, false},
               {"the copy goes beyond", 5001, false}, {"nothing fits", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = "left over from before";
    bytes.reserve(10000);
    run::OutCreateMemory(bytes, c.atMost, draw);
    run::OutWrite("a:");
    run::OutCopyFrom(in, 1, old.size());
    run::OutWrite(":z");
    EXPECT_EQ(run::OutInMemory(), c.inMemory);
    run::OutCommit();
    if (c.inMemory) {
      EXPECT_EQ(bytes, "a:" + old + ":z");
      EXPECT_GE(bytes.capacity(), 10000u) << "the room is kept";
      EXPECT_EQ(run::OutWorkFile(), "");
    } else {
      EXPECT_EQ(run::OutWorkFile(), Path("WORK" + std::to_string(drawn) + ".WRK"));
      EXPECT_EQ(Read("WORK" + std::to_string(drawn) + ".WRK"), "a:" + old + ":z");
    }
  }
  // A name that is taken is never written: the next one is drawn.
  Write("WORK4.WRK", "somebody's");
  std::string bytes;
  run::OutCreateMemory(bytes, 1, draw);
  run::OutWrite("abc");
  EXPECT_EQ(run::OutWorkFile(), Path("WORK5.WRK"));
  EXPECT_EQ(Read("WORK4.WRK"), "somebody's");
  run::OutAbandonWork();
  EXPECT_FALSE(run::OutIsOpen());
  EXPECT_EQ(Read("WORK5.WRK"), "<missing>") << "an abandoned work file is deleted";
  EXPECT_EQ(Read("WORK4.WRK"), "somebody's");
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
