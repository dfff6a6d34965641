// Which scan reads which option: the call-line scan, the command scan that
// also reads control-file lines, or both.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "run/inifile_fixture.h"
#include "run/runstate.h"
#include "support/log.h"

namespace {

using run::Options;
using run::State;

// Puts tokens into the fixture, runs driver::ScanOptions over them and reads the outcome from the
// globals Options, State and xLog. One test tries a table of tokens in both scans, the other
// checks the start position. The globals outlive a scan, so the table test resets them before each
// try.
class OptionScanTest : public testfix::IniFileTest {};

TEST_F(OptionScanTest, EachOptionIsReadByItsScansOnly) {
  struct Case {
    const char* token;
    std::function<bool()> tookEffect;
    bool byCallLine, byCommand;
  } cases[] = {
      {"/q", [] { return run::Options.quiet; }, true, false},
      {"/Q+", [] { return run::Options.quietPlus; }, true, false},
      {"/S", [] { return run::Options.backup; }, true, false},
      {"/F", [] { return run::Options.force; }, true, false},
      {"/W*+:", [] { return run::Options.wildcardFirst == "*" && run::Options.separator == ":"; }, true, false},
      {"/LRUN.LOG", [] { return xLog::logEnabled; }, true, false},
      {"/Bjob.txt", [] { return run::Options.batchToken == 3; }, true, false},
      {"/f+", [] { return run::Options.force && run::State.forceOverride; }, false, true},
      {"/F-", [] { return run::State.forceOverride; }, false, true},
      {"/D", [] { return run::Options.checkDuplicates; }, true, true},
      {"/netcfg", [] { return run::Options.netCfgMode; }, true, true},
      {"/\x9A", [] { return run::Options.overwriteTarget; }, true, true},     // /Ü in code page 437
      {"/\xC3\xBC", [] { return run::Options.overwriteTarget; }, true, true}, // /ü in UTF-8
      {"/a", [] { return run::Options.appendTarget; }, true, true},
      {"/O", [] { return run::Options.insertAtTop; }, true, true},
      {"/T", [] { return run::Options.noErrorBeep; }, true, true},
      {"/V", [] { return run::Options.extendAfterSeparator; }, true, true},
      {"/m7", [] { return run::Options.maxActions == 7; }, true, true},
      {"/n", [] { return run::Options.dryRun; }, true, false},
      {"/Diff", [] { return run::Options.showDiff; }, true, false},
  };
  for (const auto& c : cases) {
    for (const driver::Scan scan : {driver::Scan::kCallLine, driver::Scan::kCommand}) {
      const bool byCallLine = scan == driver::Scan::kCallLine;
      SCOPED_TRACE(std::string(c.token) + (byCallLine ? " on the call line" : " in the command scan"));
      run::ResetRunState();
      xLog::ResetLog();
      SetTokens({"W.INI", "XX", c.token});
      driver::ScanOptions(scan, 3);
      EXPECT_EQ(c.tookEffect(), byCallLine ? c.byCallLine : c.byCommand);
    }
  }
  xLog::ResetLog();
}

TEST_F(OptionScanTest, ReadsFromTheFirstTokenItIsGiven) {
  SetTokens({"/O", "ZA", "/T"});
  driver::ScanOptions(driver::Scan::kCommand, 2);
  EXPECT_FALSE(run::Options.insertAtTop);
  EXPECT_TRUE(run::Options.noErrorBeep);
}

}  // namespace
