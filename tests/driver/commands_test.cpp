// Command recognition, per-command options and environment references in tokens.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "driver/commands.h"
#include "engine/commandtable.h"
#include "platform/console.h"
#include "platform/scratch_dir.h"
#include "platform/test_world.h"
#include "run/runstate.h"
#include "screen/screen.h"

namespace {

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::console::CaptureForTests(platform::console::Sink::Plain, &out);
    xCrt::InitScreen();
    run::ResetRunState();
  }
  void Parse(const std::string& line) {
    run::TokenizeCallLine(line);
    driver::ParseCommand();
  }
  void TearDown() override { testworld::ReleaseConsole(); }
  std::string out;
};

TEST_F(CommandsTest, RecognisesNamesInAnyCaseAliasesAndPseudoCommands) {
  struct Case {
    const char* line;
    const char* command;   // the name of the entry recognised, null for none
    int fileMode;
  } cases[] = {
      {"W.INI aa [A]", "AA", 1},          {"W.INI Aa [A]", "AA", 1},
      {"W.INI zgg [A] x", "ZGR", 1},      {"W.INI ZKK [A] x", "ZKL", 1},
      {"W.INI v1", "VI", 1},              {"W.INI ZWN [A] x e q", "ZWN", 1},
      {"@LISTE.TXT ZA [A] x", "ZA", 2},   {"X@Y ZA [A] x", "ZA", 1},
      {"A@B@C ZA [A] x", "ZA", 2},        {"/ECHO=Hallo Welt", "/ECHO=", 1},
      {"/delay=3", "/DELAY=", 1},         {"/BEEP880", "/BEEP", 1},
      {"/ECHO=x ZA [A] y", "/ECHO=", 1},   // a pseudo-command replaces the command
      {"/SHELL=dir", nullptr, 1},          // control-file lines only
      {"W.INI /ECHO=x", nullptr, 1},       // a pseudo-command in token 2 is no command
      {"W.INI ZAA [A] x", nullptr, 1},     // a command name is compared whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    run::TokenizeCallLine(c.line);
    const engine::CommandEntry* command = driver::ParseCommand();
    if (c.command == nullptr)
      EXPECT_EQ(command, nullptr);
    else
      EXPECT_STREQ(command ? command->name : "(none)", c.command);
    EXPECT_EQ(run::State.fileMode, c.fileMode);
  }
  // The options of a line whose pseudo-command replaced ZA start where ZA's do.
  Parse("/ECHO=x ZA [A] y");
  EXPECT_EQ(run::State.firstOptionToken, 4);
}

TEST_F(CommandsTest, UnknownCommandReportsBothLines) {
  run::TokenizeCallLine("TEST.INI QQ [A]");
  EXPECT_EQ(driver::ParseCommand(), nullptr);
  EXPECT_EQ(out,
            "Fehler: Orginal Aufrufparameter : TEST.INI QQ [A]\n"
            "Fehler: Kein g\xC3\xBCltiges Kommando angegeben \"QQ\"\n");
  EXPECT_EQ(run::State.lastErrorNumber, 99);
}

TEST_F(CommandsTest, OptionsAreReadFromTheFirstOptionTokenOn) {
  // AA reads options from token 4: /D as token 3 is the section, not an option.
  Parse("W.INI AA /D /O /M5");
  EXPECT_FALSE(run::Options.checkDuplicates);
  EXPECT_TRUE(run::Options.insertAtTop);
  EXPECT_EQ(run::Options.maxActions, 5);

  run::ResetRunState();
  Parse("W.INI ZX [A] x @t /A /\x9A");   // /Ü in code page 437 clears /A
  EXPECT_TRUE(run::Options.overwriteTarget);
  EXPECT_FALSE(run::Options.appendTarget);
  Parse("W.INI ZX [A] x @t /\xC3\xBC /a");  // /ü in UTF-8, then /a wins
  EXPECT_FALSE(run::Options.overwriteTarget);
  EXPECT_TRUE(run::Options.appendTarget);
}

TEST_F(CommandsTest, MaxActionsStartsAfreshAndZeroMeansNoLimit) {
  for (const char* line : {"W.INI ZL [A] x", "W.INI ZL [A] x /M0", "W.INI ZL [A] x /Mabc"}) {
    SCOPED_TRACE(line);
    run::Options.maxActions = 7;
    Parse(line);
    EXPECT_EQ(run::Options.maxActions, 2147483647);
  }
  Parse("W.INI ZL [A] x /M 12 ");
  EXPECT_EQ(run::Options.maxActions, 2147483647);  // "/M" and "12" are two tokens
  Parse("W.INI ZL [A] x /M12");
  EXPECT_EQ(run::Options.maxActions, 12);
}

TEST_F(CommandsTest, ForceOverrideKeepsThePreviousValue) {
  run::Options.force = true;
  Parse("W.INI ZL [A] x /F-");
  EXPECT_TRUE(run::State.forceOverride);
  EXPECT_TRUE(run::State.savedForce);
  EXPECT_FALSE(run::Options.force);
  Parse("W.INI ZL [A] x");
  EXPECT_FALSE(run::State.forceOverride);
}

TEST_F(CommandsTest, EnvironmentReferencesFromTheFirstOptionTokenOn) {
  setenv("QTEST_DIR", "C:\\DOS", 1);
  Parse("W.INI ZA [%QTEST_DIR%] PATH=%qtest_dir%;X");
  EXPECT_EQ(run::Token(3), "[%QTEST_DIR%]");   // before ZA's first option token
  EXPECT_EQ(run::Token(4), "PATH=C:\\DOS;X");
  unsetenv("QTEST_DIR");
}

TEST_F(CommandsTest, ExecuteRefusesWithoutEnoughFreeSpace) {
  namespace fs = std::filesystem;
  const testworld::ScratchDir dir;
  const std::string ini = dir / "W.INI";
  {
    std::ofstream f(ini, std::ios::binary);
    f << "[A]\r\nx=1\r\n";
  }
  for (std::int32_t free : {512000, -1}) {
    SCOPED_TRACE(free);
    out.clear();
    run::FreeSpace = free;
    run::TokenizeCallLine(ini + " ZL [A] x=1");
    driver::ExecuteCommand(driver::ParseCommand());
    EXPECT_EQ(out, "Bearbeite Datei: " + ini +
                       " Fehler: Nicht gen\xC3\xBCgend freier Speicherplatz auf Datentr\xC3\xA4ger.\n");
    EXPECT_EQ(run::State.lastErrorNumber, 10);
  }
  std::ifstream f(ini, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "[A]\r\nx=1\r\n");
}

}  // namespace
