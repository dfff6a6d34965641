// The buffered output file: block writes at the 63,999-byte mark, appending,
// emptying, long texts, and the temporary file as an exclusive work file.
#include "run/outfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/host.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"

namespace {

class OutFileTest : public testfix::IniFileTest {
 protected:
  void TearDown() override {
    if (driver::OutIsOpen()) driver::OutClose();
    IniFileTest::TearDown();
  }
  std::int64_t SizeOf(const std::string& name) const { return platform::FileSize(Path(name)); }
};

TEST_F(OutFileTest, WritesABlockOnlyWhenTheNextTextWouldNotFit) {
  std::string expected;
  driver::OutCreate(Path("OUT.TXT"));
  EXPECT_TRUE(driver::OutIsOpen());
  for (int i = 0; i < 300; ++i) {
    const std::string text(255, static_cast<char>('A' + i % 26));
    expected += text;
    driver::OutWrite(text);
    if (i == 249) {
      EXPECT_EQ(SizeOf("OUT.TXT"), 0) << "250 texts still fit the buffer";
    }
    if (i == 250) {
      EXPECT_EQ(SizeOf("OUT.TXT"), 63750) << "the 251st text flushed the first 250";
    }
  }
  EXPECT_EQ(SizeOf("OUT.TXT"), 63750);
  driver::OutClose();
  EXPECT_FALSE(driver::OutIsOpen());
  EXPECT_EQ(Read("OUT.TXT"), expected);
  EXPECT_EQ(expected.size(), 76500u);
}

TEST_F(OutFileTest, TextsLongerThanTheBufferKeepTheirOrder) {
  const std::string longText(100000, 'x');
  driver::OutCreate(Path("OUT.TXT"));
  driver::OutWrite("head\n");
  driver::OutWrite(longText);
  driver::OutWrite("\ntail\n");
  driver::OutClose();
  EXPECT_EQ(Read("OUT.TXT"), "head\n" + longText + "\ntail\n");
}

TEST_F(OutFileTest, AppendsToAnExistingFileAndCreatesAMissingOne) {
  const std::string old(1000, 'o');
  Write("OLD.TXT", old);
  driver::OutOpenAppend(Path("OLD.TXT"));
  driver::OutWrite("12345");
  driver::OutClose();
  EXPECT_EQ(Read("OLD.TXT"), old + "12345");

  driver::OutOpenAppend(Path("NEW.TXT"));
  driver::OutWrite("new");
  driver::OutClose();
  EXPECT_EQ(Read("NEW.TXT"), "new");
}

TEST_F(OutFileTest, CreateDiscardsTheOldContent) {
  Write("OUT.TXT", std::string(500, 'z'));
  driver::OutCreate(Path("OUT.TXT"));
  driver::OutWrite("a");
  driver::OutClose();
  EXPECT_EQ(Read("OUT.TXT"), "a");
}

TEST_F(OutFileTest, WritingToAClosedFileIsARunTimeError) {
  try {
    driver::OutWrite("x");
    FAIL() << "no run-time error";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, platform::kFileNotOpen);
  }
}

TEST_F(OutFileTest, TempFileIsRecreatedOwnerOnly) {
  const std::string temp = driver::TempFileName;
  driver::OutCreateTemp();
  driver::OutWrite("first rewrite, longer");
  driver::OutClose();
  driver::OutCreateTemp();
  driver::OutWrite("second");
  driver::OutClose();
  EXPECT_EQ(driver::TempFileName, temp);
  EXPECT_EQ(Read("INI-TEST.TMP"), "second");
  EXPECT_EQ(Mode(temp), 0600u);
}

TEST_F(OutFileTest, TempNameTakenBySomeoneElseDrawsNewNames) {
  Write("INI-TEST.TMP", "foreign");
  ASSERT_EQ(symlink(Path("VICTIM.TXT").c_str(), Path("INI-LINK.TMP").c_str()), 0);
  Write("VICTIM.TXT", "victim");
  for (const std::string taken : {"INI-TEST.TMP", "INI-LINK.TMP"}) {
    SCOPED_TRACE(taken);
    driver::TempFileName = Path(taken);
    driver::OutCreateTemp();
    driver::OutWrite("mine");
    driver::OutClose();
    EXPECT_NE(driver::TempFileName, Path(taken));
    EXPECT_EQ(platform::HostPath(driver::TempFileName).rfind(Path("INI-"), 0), 0u) << driver::TempFileName;
    std::ifstream f(driver::TempFileName, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "mine");
  }
  EXPECT_EQ(Read("INI-TEST.TMP"), "foreign");
  EXPECT_EQ(Read("VICTIM.TXT"), "victim");
}

}  // namespace
