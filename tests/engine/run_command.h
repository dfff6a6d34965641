// Runs a command's handler through the command table, as the driver does once
// the INI file is loaded, so a test calls what the program calls for a name;
// and the one runner of the command tables: a call on TEST.INI written with LF
// and again with CR LF, its bytes, other files, messages and error number.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/commandtable.h"
#include "engine/inidoc.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"
#include "support/strings.h"
#include "textstore/textbase.h"

namespace testfix {

// A name the table does not know fails the test instead of running nothing.
inline void RunCommand(const std::string& name) {
  const engine::CommandEntry* entry = engine::FindCommand(xConvert::UpperCase(name));
  if (entry == nullptr) {
    ADD_FAILURE() << "no command " << name << " in the command table";
    return;
  }
  entry->handler();
}

// The options a case sets; the others keep the values a run starts with.
struct Switches {
  bool force = false;           // /F
  bool top = false;             // /O
  bool dup = false;             // /D
  bool overwrite = false;       // /Ü
  bool append = false;          // /A
  bool afterSeparator = false;  // /V
  int max = 0;                  // /M; 0 for none
  char separator = '=';         // /W
};

inline void SetSwitches(const Switches& s) {
  run::Options.force = s.force;
  run::Options.insertAtTop = s.top;
  run::Options.checkDuplicates = s.dup;
  run::Options.overwriteTarget = s.overwrite;
  run::Options.appendTarget = s.append;
  run::Options.extendAfterSeparator = s.afterSeparator;
  if (s.max > 0) run::Options.maxActions = s.max;
  run::Options.separator = s.separator;
}

// A file beside the INI file. With followsIni its LFs become the INI file's
// line end in the CR LF round (targets that receive raw INI lines).
struct OtherFile {
  std::string name;
  std::string bytes;
  bool followsIni = false;
};

struct CommandCase {
  const char* what;
  const char* command;
  std::vector<std::string> params;  // tokens 3 and on
  Switches switches;
  std::string before;  // the INI file, written with LF; the CR LF round replaces every LF
  std::string after;
  std::vector<std::string> messages;  // code page 437, as the screen shows them after the load
  int error = 0;
  bool crlfToo = true;            // false when the file holds no line end to follow
  bool lastMessagesOnly = false;  // the status line is rewritten before them
  std::vector<OtherFile> filesBefore = {};
  std::vector<OtherFile> filesAfter = {};  // "<missing>" for a file that must not exist
};

class CommandTest : public IniFileTest {
 protected:
  // Loads TEST.INI from `bytes` and runs the command with tokens 3 and on;
  // the load's own screen lines are dropped.
  void Call(const std::string& bytes, const std::string& command, const std::vector<std::string>& params) {
    Write("TEST.INI", bytes);
    SetTokens({"TEST.INI", command});
    for (std::size_t i = 0; i < params.size(); ++i) run::Tokens[i + 3] = params[i];
    engine::LoadIniDocument();
    TakeScreenLines();
    RunCommand(command);
    xText::ReleaseTextIndex();
  }

  void Run(const CommandCase& c) {
    for (const std::string lineEnd : {"\n", "\r\n"}) {
      if (lineEnd == "\r\n" && !c.crlfToo) continue;
      SCOPED_TRACE(std::string(c.what) + (lineEnd == "\n" ? " (LF)" : " (CR LF)"));
      const auto bytes = [&](const OtherFile& f) { return f.followsIni ? WithLineEnd(f.bytes, lineEnd) : f.bytes; };
      run::ResetRunState();
      SetSwitches(c.switches);
      for (const auto& f : c.filesAfter) std::filesystem::remove(Path(f.name));
      for (const auto& f : c.filesBefore) Write(f.name, bytes(f));
      Call(WithLineEnd(c.before, lineEnd), c.command, c.params);

      EXPECT_EQ(Read("TEST.INI"), WithLineEnd(c.after, lineEnd));
      for (const auto& f : c.filesAfter) EXPECT_EQ(Read(f.name), bytes(f)) << f.name;
      std::vector<std::string> expected;
      for (const auto& m : c.messages) expected.push_back(Shown(m));
      std::vector<std::string> shown = TakeScreenLines();
      if (c.lastMessagesOnly && shown.size() > expected.size())
        shown.erase(shown.begin(), shown.end() - static_cast<std::ptrdiff_t>(expected.size()));
      EXPECT_EQ(shown, expected);
      EXPECT_EQ(run::State.lastErrorNumber, c.error);
      EXPECT_FALSE(xText::IsOpen());
    }
  }
};

}  // namespace testfix
