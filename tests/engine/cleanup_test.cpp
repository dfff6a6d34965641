// XX on files with LF and with CR LF line ends: which lines count as blank,
// the one empty line after every section, and a file without sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "engine/run_command.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"

namespace {

using testfix::CommandCase;

class CleanupTest : public testfix::CommandTest {
 protected:
  std::vector<std::string> RunXX(const std::string& before, const std::string& token3 = "", bool force = false) {
    run::ResetRunState();
    run::Options.force = force;
    Write("TEST.INI", before);
    SetTokens({"TEST.INI", "XX", token3});
    engine::LoadIniDocument();
    TakeScreenLines();
    engine::RemoveBlankLines();
    xText::ReleaseTextIndex();
    EXPECT_FALSE(xText::IsOpen());
    return TakeScreenLines();
  }
};

TEST_F(CleanupTest, EverySectionEndsWithOneEmptyLine) {
  const char* const done = "Unn\x94tige Leerzeilen wurden aus Datei TEST.INI entfernt.";
  const CommandCase cases[] = {
      {"three blank lines become one", "XX", {}, {}, "[A]\nx=1\n\n\n\n[B]\ny=2\n", "[A]\nx=1\n\n[B]\ny=2\n\n", {done}},
      {"an empty line is added", "XX", {}, {}, "[A]\nx=1\n[B]\ny=2", "[A]\nx=1\n\n[B]\ny=2\n\n", {done}},
      {"blanks are blank, a TAB is not", "XX", {}, {}, "[A]\nx=1\n   \n\t\ny=2\n", "[A]\nx=1\n\t\ny=2\n\n", {done}},
      {"lines before the first header stay", "XX", {}, {},
       "; top\n\n  \n[A]\n\nx=1\n", "; top\n\n  \n[A]\nx=1\n\n", {done}},
      {"whole file is one section", "XX", {"????"}, {}, "a=1\n\n[A]\n \nb=2\n\n\n", "a=1\n[A]\nb=2\n\n", {done}},
      {"byte-order mark stays", "XX", {}, {}, "\xEF\xBB\xBF\n[A]\n\nx=1\n", "\xEF\xBB\xBF\n[A]\nx=1\n\n", {done}},
      // The new empty lines take the file's line end, the copied lines keep theirs.
      {"file line end", "XX", {}, {}, "[A]\r\nx=1\n\n[B]\ny", "[A]\r\nx=1\n\r\n[B]\ny\r\n\r\n", {done}, 0, false},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(CleanupTest, FileWithoutSectionsStaysAsItWas) {
  const std::string before = "; nothing\n\n\nx=1\n";
  EXPECT_EQ(RunXX(before), std::vector<std::string>{"Fehler: Datei: TEST.INI hat keine Abschnitte"});
  EXPECT_EQ(run::State.lastErrorNumber, 99);
  EXPECT_EQ(Read("TEST.INI"), before);

  EXPECT_EQ(RunXX(before, "", true), std::vector<std::string>{"Datei: TEST.INI hat keine Abschnitte"});
  EXPECT_EQ(run::State.lastErrorNumber, 0);
  EXPECT_EQ(Read("TEST.INI"), before);
}

}  // namespace
