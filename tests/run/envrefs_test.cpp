// Environment references: replacement, nesting, the warning and the bound.
#include "run/envrefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/test_world.h"
#include "run/runstate.h"
#include "screen/screen.h"

namespace {

class EnvRefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::console::CaptureForTests(platform::console::Sink::Plain, &out);
    xCrt::InitScreen();
    run::ResetRunState();
  }
  void TearDown() override { testworld::ReleaseConsole(); }
  std::string out;
};

TEST_F(EnvRefsTest, ReplacesNestedRefsAndUndoesAllOnAMissingName) {
  setenv("QTEST_A", "1", 1);
  setenv("QTEST_NEST", "<%QTEST_A%>", 1);
  setenv("QTEST_SELF", "x%QTEST_SELF%", 1);
  struct Case {
    std::string in, expected;
    bool warns;
  } cases[] = {
      {"a%QTEST_A%b%QTEST_A%c", "a1b1c", false},
      {"%QTEST_NEST%", "<1>", false},            // a value's references are replaced as well
      {"%QTEST_MISSING% %QTEST_A%", "%QTEST_MISSING% %QTEST_A%", true},   // all undone
      {"%QTEST_A%%%", "1%%", true},              // an empty name warns and undoes
      {"50% off", "50% off", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    out.clear();
    std::string text = c.in;
    run::ExpandEnvironmentRefs(text, 255);
    EXPECT_EQ(text, c.warns ? c.in : c.expected);
    EXPECT_EQ(out.find("Warnung: Enviroment Variable") != std::string::npos, c.warns);
  }
  // A value that brings back its own reference ends, cut to the capacity.
  std::string text = "%QTEST_SELF%";
  run::ExpandEnvironmentRefs(text, 40);
  EXPECT_LE(text.size(), 40u);
  out.clear();
  text = "%QTEST_MISSING%";
  run::ExpandEnvironmentRefs(text, 255);
  EXPECT_EQ(out, "Warnung: Enviroment Variable QTEST_MISSING nicht gefunden !\n");
  unsetenv("QTEST_A");
  unsetenv("QTEST_NEST");
  unsetenv("QTEST_SELF");
}

}  // namespace
