// Batch groups in the process: wherever a group holds its working copy (in
// memory, in a work file, or moving from one to the other when it outgrows
// the bound), it leaves the file the same lines leave run one at a time
// outside any group, and a backup of the file as it was before the group.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/batch.h"
#include "driver/commands.h"
#include "engine/commit.h"
#include "engine/group.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"

namespace {

class BatchGroupTest : public testfix::IniFileTest {
 protected:
  void TearDown() override {
    engine::AbandonGroup();
    engine::SetGroupMemoryLimit(engine::kGroupMemoryDefault);
    IniFileTest::TearDown();
  }

  // The files a run starts from; every line below changes A.INI.
  void Prepare() const {
    Write("A.INI", kIni);
    Write("BLOCK.TXT", "b1=1\r\nb2=2");
  }

  // The run options as the call line "/S" sets them.
  static void CallOptions() {
    run::ResetRunState();
    run::FreeSpace = 1048576;
    run::Options.backup = true;
  }

  static constexpr const char* kIni = "[S]\r\nk=1\r\n\r\n[T]\r\nt=1";   // no line end at the end
  const std::vector<std::string> lines_ = {
      "A.INI ZA [S] a=1",
      "A.INI ZE [S] k=? k=2",
      "A.INI BA @BLOCK.TXT",       // appends to a last line without line end
      "A.INI AA [NEU]",
      "A.INI ZA [NEU] n=1",
      "A.INI AB [T] @BLOCK.TXT",
      "A.INI ZA [FEHLT] f=1 /F",   // adds the missing section and reloads
      "A.INI ZL [NICHT] x=?",      // an error: nothing changes
      "A.INI XX",
      "A.INI AK [S] [KOPIE]",
      "A.INI ZL [S] a=?",
      "A.INI ZE [T] t=? t=3",
  };
};

TEST_F(BatchGroupTest, WorkingCopyInMemoryOnDiskOrMovingOnLeavesWhatSingleLinesLeave) {
  // The reference: each line parsed and run on its own, as one program start
  // runs it, no group anywhere.
  Prepare();
  CallOptions();
  for (const std::string& line : lines_) {
    run::TokenizeCallLine(line);
    driver::ExecuteCommand(driver::ParseCommand());
  }
  const std::string expectedIni = Read("A.INI");
  ASSERT_NE(expectedIni, kIni);

  std::string control;
  for (const std::string& line : lines_) control += line + "\r\n";
  Write("CTRL.TXT", control);
  const auto initialSize = static_cast<std::uint64_t>(std::string(kIni).size());
  struct Case {
    const char* where;
    std::uint64_t atMost;
  } cases[] = {
      {"in memory", engine::kGroupMemoryDefault},
      {"in work files", 0},
      {"in memory, then in work files", initialSize + 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Prepare();
    std::remove(Path("A.BAK").c_str());
    CallOptions();
    engine::SetGroupMemoryLimit(c.atMost);
    driver::RunControlFile("CTRL.TXT");
    EXPECT_EQ(Read("A.INI"), expectedIni);
    EXPECT_EQ(Read("A.BAK"), kIni);
  }
}

}  // namespace
