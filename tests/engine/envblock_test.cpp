// The environment block as bytes: its figures, adding and replacing strings
// with the rest of the block moved, the limits of the block and of an
// unclosed one, and the block file with its size variable.
#include "engine/envblock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/test_world.h"
#include "run/inifile_fixture.h"

namespace {

using namespace std::string_literals;

// The strings filled with zero bytes to the block size.
std::string Block(const std::string& strings, std::size_t size) {
  std::string block = strings;
  block.resize(size, '\0');
  return block;
}

TEST(EnvironmentInfo, FiguresOfTheBlock) {
  struct Case {
    const char* what;
    std::string block;
    unsigned used;
  } cases[] = {
      {"empty block", Block("", 4096), 2},
      {"two strings", Block("A=1\0BC=22\0"s, 4096), 11},
      // The walk must stop at the block's end, not run on behind it.
      {"no two zero bytes", std::string(64, 'x'), 64},
      {"only the last byte zero", std::string(63, 'x') + '\0', 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const engine::EnvironmentInfo info = engine::GetMasterEnvironmentInfo(c.block);
    EXPECT_EQ(info.segment, 0);
    EXPECT_EQ(info.size, c.block.size());
    EXPECT_EQ(info.used, c.used);
    EXPECT_EQ(info.free, c.block.size() - c.used);
  }
}

TEST(MasterVariable, AddsAndReplacesStrings) {
  struct Case {
    const char* what;
    std::string before;   // strings of a 32-byte block
    std::string name, value;
    std::string after;
  } cases[] = {
      {"into an empty block", "", "PATH", "C:\\DOS", "PATH=C:\\DOS\0"s},
      {"behind the others", "A=1\0B=2\0"s, "C", "3", "A=1\0B=2\0C=3\0"s},
      {"small letters become capitals", "", "temp", "x", "TEMP=x\0"s},
      {"umlauts stay", "", "gr\x94\xE1" "e", "1", "GR\x94\xE1" "E=1\0"s},
      {"shorter value: the rest moves down", "A=1\0BB=long\0C=3\0"s, "BB", "s", "A=1\0BB=s\0C=3\0"s},
      {"longer value: the rest moves up", "A=1\0BB=s\0C=3\0"s, "bb", "longer", "A=1\0BB=longer\0C=3\0"s},
      {"same length", "A=1\0B=2\0"s, "A", "9", "A=9\0B=2\0"s},
      {"empty value", "A=1\0B=2\0"s, "A", "", "A=\0B=2\0"s},
      // Only a string that begins with NAME= is the variable.
      {"a longer name is another variable", "AB=1\0"s, "A", "2", "AB=1\0A=2\0"s},
      {"a name inside a value is no match", "X=PATH=1\0"s, "PATH", "2", "X=PATH=1\0PATH=2\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = Block(c.before, 32);
    EXPECT_TRUE(engine::SetMasterVariable(block, c.name, c.value));
    EXPECT_EQ(block, Block(c.after, 32));
  }
}

TEST(MasterVariable, RefusesWhatDoesNotFitAndLeavesTheBlock) {
  struct Case {
    const char* what;
    std::string block;
    std::string name, value;
    bool fits;
  } cases[] = {
      // A new string needs its zero byte and a zero word behind it: 13 + 3 of 16.
      {"new string exactly fills", Block("", 16), "AB", "123456789", true},
      {"new string one byte too long", Block("", 16), "AB", "1234567890", false},
      {"full block", Block("A=1234567890\0"s, 16), "B", "1", false},
      // Growing by d needs d + 3 bytes from the end on: end 8, d 5.
      {"growing exactly fits", Block("A=1\0B=2\0"s, 16), "A", "123456", true},
      {"growing one byte too much", Block("A=1\0B=2\0"s, 16), "A", "1234567", false},
      {"value longer than the room behind the end", Block("A=1234\0"s, 12), "A", "123456", false},
      {"string not closed", std::string(16, 'x'), "A", "1", false},
      {"list not closed", "A=1\0B=22\0CC=3\0"s, "B", "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = c.block;
    // The room test of ZXE counts exactly what the store needs.
    EXPECT_EQ(engine::BlockSizeToStore(c.block, c.name, c.value) <= c.block.size(), c.fits);
    EXPECT_EQ(engine::SetMasterVariable(block, c.name, c.value), c.fits);
    if (!c.fits) {
      EXPECT_EQ(block, c.block);
    }
    EXPECT_EQ(block.size(), c.block.size());
  }
}

TEST(MasterVariable, NeedCountsTheValueTheBlockHoldsAndNoPathName) {
  EXPECT_EQ(engine::EnvironmentNeed("TEMP", "C:\\TMP", ""), 4 + 6);
  EXPECT_EQ(engine::EnvironmentNeed("TEMP", "C:\\TMP", "C:\\"), 4 + 6 - 3);
  // A value much shorter than the present one needs nothing; as a 16-bit
  // figure it would wrap to some 65,000 bytes.
  EXPECT_EQ(engine::EnvironmentNeed("P", "x", std::string(200, 'y')), 0);
  EXPECT_EQ(engine::EnvironmentNeed("P", std::string(70000, 'x'), ""), 1 + 70000);

  const std::string block = "PATH=/bin\0temp=no\0TEMP=C:\\\0\0"s;
  EXPECT_EQ(engine::BlockValue(block, "temp"), "C:\\");
  EXPECT_EQ(engine::BlockValue(block, "PATH"), "/bin");
  EXPECT_EQ(engine::BlockValue(block, "PAT"), "");
}

class EnvironmentFileTest : public testfix::IniFileTest {};

TEST_F(EnvironmentFileTest, SizeComesFromTheVariable) {
  struct Case {
    const char* text;
    unsigned size;
  } cases[] = {
      {nullptr, 4096}, {"", 4096}, {"160", 160}, {"32768", 32768}, {"40000", 32768},
      {"99999999999999", 32768}, {"0", 4096}, {"-5", 4096}, {"1k", 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "unset");
    testworld::ScopedEnv size("QUENDAL_ENVSIZE", c.text);
    EXPECT_EQ(engine::MasterEnvironmentSize(), c.size);
  }
}

TEST_F(EnvironmentFileTest, LoadsAndSavesTheNamedFile) {
  testworld::ScopedEnv size("QUENDAL_ENVSIZE", "32");
  {
    testworld::ScopedEnv file("QUENDAL_ENV", nullptr);
    EXPECT_EQ(engine::MasterEnvironmentFile(), "QUENDAL.ENV");
    EXPECT_EQ(engine::LoadMasterEnvironment(), std::string(32, '\0')) << "a missing file is an empty block";
  }
  testworld::ScopedEnv file("QUENDAL_ENV", Path("sub/shell.env").c_str());
  Write("sub/shell.env", "A=1\0"s);
  std::string block = engine::LoadMasterEnvironment();
  EXPECT_EQ(block, Block("A=1\0"s, 32));

  ASSERT_TRUE(engine::SetMasterVariable(block, "B", "2"));
  engine::SaveMasterEnvironment(block);
  // The strings and the closing empty string, not the unused rest.
  EXPECT_EQ(Read("sub/shell.env"), "A=1\0B=2\0\0"s);
  EXPECT_EQ(engine::LoadMasterEnvironment(), block);

  // A file longer than the size is cut to it.
  Write("sub/shell.env", "A=1\0\0"s + std::string(40, 'x'));
  EXPECT_EQ(engine::LoadMasterEnvironment(), Block("A=1\0\0"s + std::string(27, 'x'), 32));
}

}  // namespace
