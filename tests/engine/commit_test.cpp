// Writing INI files back: backup names and copies, the commit of a new
// version, adding at the end and adding a missing section.
#include "engine/backup.h"
#include "engine/commit.h"
#include "engine/group.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/inidoc.h"
#include "platform/host_fixture.h"
#include "run/inifile_fixture.h"
#include "run/outfile.h"
#include "run/runstate.h"
#include "support/dos.h"

namespace {

// Checks how INI files are written back: backups, whole new versions, lines added at the end, and
// rewrites. A version is created, filled and then committed; appends and rewrites run between a
// begin and an end call on a document loaded beforehand. A group collects several appends and
// touches the INI file only when it ends. Most tests compare the bytes on disk, and several also
// compare directory listings taken before and after, so that a leftover work file is noticed.
// Group and memory limit are shared state, which is why the fixture resets them after each test.
class CommitTest : public testfix::IniFileTest {
 protected:
  // A failed ASSERT can leave a test with its group still open, and one test lowers the memory
  // limit to 4. Both are put back here before the base class cleans up.
  void TearDown() override {
    engine::AbandonGroup();
    engine::SetGroupMemoryLimit(engine::kGroupMemoryDefault);
    IniFileTest::TearDown();
  }
  // Names in the test directory, sorted: a leftover work file shows here.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Path(".")))
      names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so two listings can only be compared once sorted.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Appends and rewrites need the loaded document, so this comes before them. The screen lines of
  // the load are thrown away, leaving only later messages for a test to read.
  void Load(const std::string& bytes, const std::string& sectionParam = "[NEU]") {
    Write("TEST.INI", bytes);
    SetTokens({"TEST.INI", "ZA", sectionParam, "x"});
    engine::LoadIniDocument();
    TakeScreenLines();
  }
};

TEST(BackupName, TakesTheFirstDotOfTheFileNamePart) {
  struct Case {
    const char* ini;
    const char* backup;
  } cases[] = {
      {"SYSTEM.INI", "SYSTEM.BAK"},
      {"CONFIG", "CONFIG.BAK"},
      {"CONFIG.", "CONFIG.BAK"},
      {"x.tar.gz", "x.BAK"},
      {"./dir.d/x.ini", "./dir.d/x.BAK"},
      {"~/.config/app.ini", "~/.config/app.BAK"},
      {"dir.d/noext", "dir.d/noext.BAK"},
      {"C:\\WIN.31\\WIN.INI", "C:\\WIN.31\\WIN.BAK"},
      {".foo.ini", ".foo.BAK"},
      {"home/.gitconfig", "home/.gitconfig.BAK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    EXPECT_EQ(engine::BackupName(c.ini), c.backup);
  }
}

// The backup /S asks for is made when the change replaces the file, of the
// file as it was; a command whose new content is the file's own makes none.
TEST_F(CommitTest, BackupCopiesBytesAndPermissionsAndReplacesAnOldOne) {
  Write("dir.d/x.ini", "[A]\r\nx=1\r\n\x1A");
  Write("dir.d/x.BAK", "an old backup that is longer than the file");
  ASSERT_EQ(chmod(Path("dir.d/x.ini").c_str(), 0640), 0);
  SetTokens({"dir.d/x.ini", "ZA", "[A]", "y"});
  engine::UseIniAsText("dir.d/x.ini");
  engine::MakeBackup("dir.d/x.ini");
  EXPECT_EQ(TakeScreenLines(), std::vector<std::string>{"Sicherheitskopie DIR.D/X.BAK erstellt."});
  EXPECT_EQ(Read("dir.d/x.BAK"), "an old backup that is longer than the file") << "made with the change only";
  engine::StartNewIniContent();
  run::OutWrite("[A]\r\nx=2\r\n");
  engine::CommitTemp();
  EXPECT_EQ(Read("dir.d/x.BAK"), "[A]\r\nx=1\r\n\x1A");
  EXPECT_EQ(Mode(Path("dir.d/x.BAK")), 0640u);
  EXPECT_EQ(Read("dir.d/x.ini"), "[A]\r\nx=2\r\n");
}

TEST_F(CommitTest, TheFilesOwnBytesLeaveItAloneAndMakeNoBackup) {
  const std::string bytes = "[A]\r\nx=1\r\n";
  struct Case {
    const char* what;
    std::function<void()> write;
  } cases[] = {
      {"written as text", [&] { run::OutWrite(bytes); }},
      {"taken over from the file", [&] { engine::StartWithOldBytes("x.ini"); }},
      {"partly each", [&] {
         run::OutWrite(bytes.substr(0, 3));
         xDos::InFile in("x.ini");
         run::OutCopyFrom(in, 3, bytes.size() - 3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("x.ini", bytes);
    std::filesystem::remove(Path("x.BAK"));
    struct stat before {};
    ASSERT_EQ(stat(Path("x.ini").c_str(), &before), 0);
    SetTokens({"x.ini", "ZE", "[A]", "x=?", "x=1"});
    engine::UseIniAsText("x.ini");
    engine::MakeBackup("x.ini");
    engine::StartNewIniContent();
    c.write();
    EXPECT_FALSE(run::OutChangesTarget());
    engine::CommitTemp();
    engine::DropPendingBackup();
    struct stat after {};
    ASSERT_EQ(stat(Path("x.ini").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_FALSE(std::filesystem::exists(Path("x.BAK")));
    EXPECT_EQ(Read("x.ini"), bytes);
  }
}

// A version that differs only in its length, or only past the first bytes,
// is a change.
TEST_F(CommitTest, AnyDifferentByteOrLengthIsAChange) {
  for (const std::string& content : {std::string("[A]\r\nx=1\r"), std::string("[A]\r\nx=1\r\n\n"),
                                     std::string("[A]\r\nx=2\r\n"), std::string("")}) {
    SCOPED_TRACE(content);
    Write("x.ini", "[A]\r\nx=1\r\n");
    SetTokens({"x.ini", "ZE"});
    engine::UseIniAsText("x.ini");
    engine::StartNewIniContent();
    run::OutWrite(content);
    EXPECT_TRUE(run::OutChangesTarget());
    engine::CommitTemp();
    EXPECT_EQ(Read("x.ini"), content);
  }
}

TEST_F(CommitTest, CommitReplacesTheIniFileKeepingItsPermissions) {
  Write("TEST.INI", "old");
  ASSERT_EQ(chmod(Path("TEST.INI").c_str(), 0604), 0);
  const std::vector<std::string> before = Entries();
  SetTokens({"TEST.INI", "ZA"});
  run::OutCreateVersion(run::Token(1));
  run::OutWrite("new content\n");
  EXPECT_EQ(Read("TEST.INI"), "old") << "nothing changes before the commit";
  engine::CommitTemp();
  EXPECT_EQ(Read("TEST.INI"), "new content\n");
  EXPECT_EQ(Mode(Path("TEST.INI")), 0604u);
  // No work file is left, none is a second name of the INI file.
  EXPECT_EQ(Entries(), before);
  struct stat st {};
  ASSERT_EQ(stat(Path("TEST.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
}

TEST_F(CommitTest, UncommittedOrFailedVersionLeavesTheIniFileIntact) {
  Write("TEST.INI", "[A]\r\nkeep=me\r\n");
  std::filesystem::create_directory(Path("DIR.INI"));
  const std::vector<std::string> before = Entries();
  struct Case {
    const char* what;
    void (*run)();
    int exitCode;   // -1: the run goes on
    std::string err;
  } cases[] = {
      {"dropped before its commit",
       [] {
         run::OutCreateVersion(run::Token(1));
         run::OutWrite("half");
         run::OutClose();
       },
       -1, ""},
      {"commit without a version", [] { engine::CommitTemp(); }, 103, "Laufzeitfehler 103 bei write: TEST.INI\n"},
      {"the name is a directory", [] { run::OutCreateVersion("DIR.INI"); }, 5, "Laufzeitfehler 5 bei create: DIR.INI\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetTokens({"TEST.INI", "ZA"});
    std::string err;
    EXPECT_EQ(hosttest::ExitCodeOf(c.run, &err), c.exitCode);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(run::State.lastErrorNumber, 0);
    EXPECT_EQ(Read("TEST.INI"), "[A]\r\nkeep=me\r\n");
    EXPECT_EQ(Entries(), before);
  }
}

// If the last text line is open, a line end is written first. Ctrl-Z at the end is skipped when
// judging this but stays in the file: x=1 plus 128 padding bytes is followed by CR LF, then "new".
// A lone CR does not end a line, so LF is added after it. The line end is the file's own, or LF if
// it has none.
TEST_F(CommitTest, AppendNeverJoinsTheLastLine) {
  // Old editors filled the last 128-byte record with Ctrl-Z.
  const std::string kPadding(128, '\x1A');
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  } cases[] = {
      {"CR LF, last line ended", "[A]\r\nx=1\r\n", "[A]\r\nx=1\r\nnew\r\n"},
      {"CR LF, last line open", "[A]\r\nx=1", "[A]\r\nx=1\r\nnew\r\n"},
      {"LF, last line open", "[A]\nx=1", "[A]\nx=1\nnew\n"},
      {"last line open after a lone CR", "[A]\nx=1\r", "[A]\nx=1\r\nnew\n"},
      {"no line end at all", "[A]", "[A]\nnew\n"},
      {"empty file", "", "new\n"},
      {"only a byte-order mark", "\xEF\xBB\xBF", "\xEF\xBB\xBFnew\n"},
      {"trailing Ctrl-Z is no text", "[A]\r\n\x1A", "[A]\r\n\x1Anew\r\n"},
      {"padding of Ctrl-Z longer than one read", "[A]\r\n" + kPadding, "[A]\r\n" + kPadding + "new\r\n"},
      {"open last line before a long padding", "[A]\r\nx=1" + kPadding, "[A]\r\nx=1" + kPadding + "\r\nnew\r\n"},
      {"byte-order mark and padding only", "\xEF\xBB\xBF" + kPadding, "\xEF\xBB\xBF" + kPadding + "new\n"},
  };
  for (const bool inGroup : {false, true}) {
    SCOPED_TRACE(inGroup ? "appended to a group's state in memory" : "appended to the file");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Load(c.before);
      if (inGroup) {
        // An append that adds nothing makes the file's bytes the group's state.
        engine::BeginGroup("TEST.INI");
        engine::BeginAppend();
        engine::EndAppend();
        // Loaded again so that the append below starts from the group's state.
        engine::LoadIniDocument();
      }
      engine::BeginAppend();
      engine::WriteNewLine("new");
      engine::EndAppend();
      // Also runs in the round where no group was begun.
      engine::EndGroup();
      EXPECT_EQ(Read("TEST.INI"), c.after);
    }
  }
}

// Beyond the bound the state is in a work file that has no name, so no run
// leaves one behind.
TEST_F(CommitTest, GroupStateIsInMemoryUpToTheBoundAndInAWorkFileBeyond) {
  const std::vector<std::string> before = [&] {
    Write("TEST.INI", "[A]\r\nx=1\r\n");
    return Entries();
  }();
  auto workFiles = [&] {
    int n = 0;
    for (const std::string& name : Entries()) n += name.starts_with("INI-") && name.ends_with(".WRK");
    return n;
  };
  struct Case {
    const char* what;
    std::uint64_t atMost;
    bool inMemory;
  } cases[] = {{"in memory", engine::kGroupMemoryDefault, true}, {"beyond the bound", 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::SetGroupMemoryLimit(c.atMost);
    for (const bool abandoned : {false, true}) {
      SCOPED_TRACE(abandoned ? "abandoned while writing" : "ended");
      Load("[A]\r\nx=1\r\n", "[A]");
      engine::BeginGroup("TEST.INI");
      engine::BeginAppend();
      engine::WriteNewLine("y=2");
      engine::EndAppend();
      EXPECT_EQ(workFiles(), 0);
      engine::LoadIniDocument();
      EXPECT_EQ(xText::TextInMemory(), c.inMemory);
      xText::OpenTextBase();
      EXPECT_EQ(xText::ReadLine(3), "y=2");
      xText::CloseTextBase();
      engine::BeginAppend();
      engine::WriteNewLine("z=3");
      EXPECT_EQ(Read("TEST.INI"), "[A]\r\nx=1\r\n") << "nothing lands before the group ends";
      if (abandoned) {
        engine::AbandonGroup();
        EXPECT_EQ(Read("TEST.INI"), "[A]\r\nx=1\r\n");
      } else {
        engine::EndAppend();
        engine::EndGroup();
        EXPECT_EQ(Read("TEST.INI"), "[A]\r\nx=1\r\ny=2\r\nz=3\r\n");
      }
      EXPECT_EQ(Entries(), before);
    }
  }
}

TEST_F(CommitTest, AppendSectionAndReload) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    std::int32_t header;
  } cases[] = {
      {"file ends with CR LF: one empty line before the header", "[A]\r\nx=1\r\n",
       "[A]\r\nx=1\r\n\r\n[Neu]\r\n", 4},
      {"last line open: the header follows on its own line", "[A]\r\nx=1", "[A]\r\nx=1\r\n[Neu]\r\n", 3},
      {"LF file", "[A]\nx=1\n", "[A]\nx=1\n\n[Neu]\n", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Load(c.before, "[Neu]");
    engine::AppendSectionAndReload();
    EXPECT_EQ(Read("TEST.INI"), c.after);
    const engine::SectionFound f = engine::FindSection("[NEU]");
    // Has to stop the test on failure, because f.first is used as an index right after.
    ASSERT_TRUE(f.found);
    EXPECT_EQ(engine::SectionIndex.Entries[static_cast<std::size_t>(f.first)].FirstLine, c.header);
    const std::vector<std::string> lines = TakeScreenLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Abschnitt: [Neu] angehangen.");
  }
}

// Load is not used here, since the status line must be on the screen before the document is
// loaded. The $ and % are colour marks and do not appear in the dump.
TEST_F(CommitTest, AppendSectionRewritesTheStatusLineWithTheNewCounts) {
  Write("TEST.INI", "[A]\r\nx=1\r\n");
  SetTokens({"TEST.INI", "ZA", "[Neu]", "x"});
  xCrt::WriteMarked(xCrt::LightGrey, xCrt::Black, xCrt::White, "Bearbeite Datei: $TEST.INI% ");
  engine::LoadIniDocument();
  engine::AppendSectionAndReload();
  EXPECT_NE(xCrt::DumpScreen().find("Bearbeite Datei: TEST.INI mit 5 Zeilen und 2 Abschnitten"),
            std::string::npos)
      << xCrt::DumpScreen();
}

TEST_F(CommitTest, RewriteKeepsTheByteOrderMarkAndCopiesLinesUnchanged) {
  const std::string longLine(5000, 'w');
  Load("\xEF\xBB\xBF[A]\r\n" + longLine + "\r\nt=\ta\tb\n");
  engine::BeginRewrite();
  engine::WriteNewLine("[B]");
  engine::WriteRawLine(2);
  engine::WriteRawLine(3);
  engine::WriteNewLine("end");
  engine::EndRewrite();
  EXPECT_EQ(Read("TEST.INI"), "\xEF\xBB\xBF[B]\r\n" + longLine + "\r\nt=\ta\tb\nend\r\n");
}

}  // namespace
