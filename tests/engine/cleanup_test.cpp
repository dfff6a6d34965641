// XX on files with LF and with CR LF line ends: which lines count as blank,
// the one empty line after every section, and a file without sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/handlers.h"
#include "engine/inidoc.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"

namespace {

using testfix::WithLineEnd;

class CleanupTest : public testfix::IniFileTest {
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
  struct Case {
    const char* what;
    std::string before;   // written with LF; the CR LF round replaces every LF
    std::string after;
    std::string token3 = "";
    bool crlfToo = true;
  } cases[] = {
      {"three blank lines become one", "[A]\nx=1\n\n\n\n[B]\ny=2\n", "[A]\nx=1\n\n[B]\ny=2\n\n"},
      {"an empty line is added", "[A]\nx=1\n[B]\ny=2", "[A]\nx=1\n\n[B]\ny=2\n\n"},
      {"blanks are blank, a TAB is not", "[A]\nx=1\n   \n\t\ny=2\n", "[A]\nx=1\n\t\ny=2\n\n"},
      {"lines before the first header stay", "; top\n\n  \n[A]\n\nx=1\n", "; top\n\n  \n[A]\nx=1\n\n"},
      {"whole file is one section", "a=1\n\n[A]\n \nb=2\n\n\n", "a=1\n[A]\nb=2\n\n", "????"},
      {"byte-order mark stays", "\xEF\xBB\xBF\n[A]\n\nx=1\n", "\xEF\xBB\xBF\n[A]\nx=1\n\n"},
      // The new empty lines take the file's line end, the copied lines keep theirs.
      {"file line end", "[A]\r\nx=1\n\n[B]\ny", "[A]\r\nx=1\n\r\n[B]\ny\r\n\r\n", "", false},
  };
  const std::string done = Shown("Unn\x94tige Leerzeilen wurden aus Datei TEST.INI entfernt.");
  for (const Case& c : cases) {
    for (const std::string lineEnd : {"\n", "\r\n"}) {
      if (lineEnd == "\r\n" && !c.crlfToo) continue;
      SCOPED_TRACE(std::string(c.what) + (lineEnd == "\n" ? " (LF)" : " (CR LF)"));
      const std::vector<std::string> shown = RunXX(WithLineEnd(c.before, lineEnd), c.token3);
      EXPECT_EQ(Read("TEST.INI"), WithLineEnd(c.after, lineEnd));
      EXPECT_EQ(shown, std::vector<std::string>{done});
      EXPECT_EQ(run::State.lastErrorNumber, 0);
    }
  }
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
