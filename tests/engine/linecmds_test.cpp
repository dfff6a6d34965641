// The line commands ZA, ZL and ZE on files with CR LF and with LF line ends:
// the resulting bytes, the messages and the error numbers, and what the
// section walk leaves untouched.
#include "engine/linecmds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/inidoc.h"
#include "engine/run_command.h"
#include "run/inifile_fixture.h"
#include "run/runstate.h"

namespace {

using testfix::CommandCase;
using testfix::Switches;

class LineCommandTest : public testfix::CommandTest {};

const Switches kForce{.force = true};
const Switches kTop{.top = true};
const Switches kDup{.dup = true};

TEST_F(LineCommandTest, AppendLine) {
  const CommandCase cases[] = {
      {"in front of the section's last line", "ZA", {"[A]", "z=3"}, {},
       ";top\n[A]\nx=1\n\n[B]\ny=2\n", ";top\n[A]\nx=1\nz=3\n\n[B]\ny=2\n",
       {"Zeile: z=3 unter Abschnitt [A] angehangen."}},
      {"under the header with /O", "ZA", {"[A]", "z=3"}, kTop,
       "[A]\nx=1\n\n[B]\ny=2\n", "[A]\nz=3\nx=1\n\n[B]\ny=2\n",
       {"Zeile: z=3 unter Abschnitt [A] angehangen."}},
      {"last section of a file with a final line end", "ZA", {"[b]", "z=3"}, {},
       "[A]\nx=1\n\n[B]\ny=2\n", "[A]\nx=1\n\n[B]\ny=2\nz=3\n",
       {"Zeile: z=3 unter Abschnitt [b] angehangen."}},
      {"section without a body", "ZA", {"[A]", "z"}, {},
       "[A]\n[B]\ny=2\n", "[A]\nz\n[B]\ny=2\n", {"Zeile: z unter Abschnitt [A] angehangen."}},
      {"/D moves an identical line", "ZA", {"[A]", "z=3"}, kDup,
       "[A]\nz=3\nx=1\n\n[B]\n", "[A]\nx=1\nz=3\n\n[B]\n",
       {"Zeile: z=3 unter Abschnitt [A] angehangen."}},
      {"/D compares case", "ZA", {"[A]", "z=3"}, kDup,
       "[A]\nZ=3\nx=1\n\n[B]\n", "[A]\nZ=3\nx=1\nz=3\n\n[B]\n",
       {"Zeile: z=3 unter Abschnitt [A] angehangen."}},
      {"/D with the identical line last in the section", "ZA", {"[A]", "z=3"}, kDup,
       "[A]\nx=1\nz=3\n[B]\n", "[A]\nx=1\nz=3\n[B]\n",
       {"Zeile: z=3 unter Abschnitt [A] angehangen."}},
      {"/D and /O", "ZA", {"[A]", "z=3"}, {.top = true, .dup = true},
       "[A]\nx=1\nz=3\n\n", "[A]\nz=3\nx=1\n\n", {"Zeile: z=3 unter Abschnitt [A] angehangen."}},
      {"section pattern fits two sections", "ZA", {"[A?]", "z"}, {},
       "[A1]\nx\n[A2]\n", "[A1]\nx\n[A2]\n",
       {"Fehler: Abschnittsname mu\xE1 eindeutig sein. ([A?])"}, 43},
      {"missing section", "ZA", {"[C]", "z"}, {},
       "[A]\n", "[A]\n", {"Fehler: Abschnitt: [C] ist nicht vorhanden."}, 41},
      {"missing section with /F is appended first", "ZA", {"[C]", "z"}, kForce,
       "[A]\nx=1\n", "[A]\nx=1\n\n[C]\nz\n",
       {"Abschnitt: [C] angehangen.", "Zeile: z unter Abschnitt [C] angehangen."}, 0, true, true},
      {"last line without line end: the new line follows it", "ZA", {"[A]", "z"}, {},
       "[A]\nx=1", "[A]\nx=1\nz\n", {"Zeile: z unter Abschnitt [A] angehangen."}},
      {"header without line end is not joined", "ZA", {"[A]", "z"}, {},
       "[A]", "[A]\nz\n", {"Zeile: z unter Abschnitt [A] angehangen."}, 0, false},
      {"whole-file mode", "ZA", {"????", "z"}, {},
       "x=1\n[A]\ny\n", "x=1\n[A]\ny\nz\n", {"Zeile: z angehangen."}},
      {"byte-order mark stays first", "ZA", {"[A]", "z"}, kTop,
       "\xEF\xBB\xBF[A]\nx=1\n", "\xEF\xBB\xBF[A]\nz\nx=1\n", {"Zeile: z unter Abschnitt [A] angehangen."}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(LineCommandTest, DeleteLines) {
  const CommandCase cases[] = {
      {"matching lines of the section only", "ZL", {"[A]", "x=?"}, {},
       ";x=1\n[A]\nx=1\ny=2\nX=5\n\n[B]\nx=1\n", ";x=1\n[A]\ny=2\n\n[B]\nx=1\n",
       {"Zeile: x=1 unter Abschnitt [A] gel\x94scht.", "Zeile: X=5 unter Abschnitt [A] gel\x94scht."}},
      {"? takes the header too", "ZL", {"[a]", "?"}, {},
       "[A]\nx=1\n[B]\ny\n", "[B]\ny\n",
       {"Zeile: [A] unter Abschnitt [A] gel\x94scht.", "Zeile: x=1 unter Abschnitt [A] gel\x94scht."}},
      {"/M is tested per section", "ZL", {"[S?]", "a=?"}, {.max = 1},
       "[S1]\na=1\na=2\n[S2]\na=3\n[S3]\na=4\n", "[S1]\n[S2]\na=3\n[S3]\na=4\n",
       {"Zeile: a=1 unter Abschnitt [S1] gel\x94scht.", "Zeile: a=2 unter Abschnitt [S1] gel\x94scht."}},
      {"nothing matches", "ZL", {"[A]", "q"}, {},
       "[A]\nx=1\n", "[A]\nx=1\n", {"Fehler: Zeile: q unter Abschnitt [A] nicht gefunden."}, 42},
      {"nothing matches with /F", "ZL", {"[A]", "q"}, kForce,
       "[A]\nx=1\n", "[A]\nx=1\n", {"Zeile: q unter Abschnitt [A] nicht gefunden."}, 42},
      {"missing section", "ZL", {"[C]", "x=1"}, {},
       "[A]\nx=1\n", "[A]\nx=1\n", {"Fehler: Abschnitt: [C] ist nicht vorhanden."}, 41},
      {"missing section with /F is silent", "ZL", {"[C]", "x=1"}, kForce,
       "[A]\nx=1\n", "[A]\nx=1\n", {}, 0},
      {"whole-file mode", "ZL", {"????", "a"}, {},
       "a\nb\n[A]\na\n", "b\n[A]\n", {"Zeile: a  gel\x94scht.", "Zeile: a  gel\x94scht."}},
      {"whole-file mode, nothing matches", "ZL", {"????", "q"}, {},
       "a\n", "a\n", {"Fehler: Zeile: q nicht gefunden."}, 42},
      {"case-blind with umlauts", "ZL", {"[A]", "SCH\x99N=?"}, {},
       "[A]\nsch\x94n=1\nx\n", "[A]\nx\n", {"Zeile: sch\x94n=1 unter Abschnitt [A] gel\x94scht."}},
      {"byte-order mark survives the loss of line 1", "ZL", {"[A]", "[A]"}, {},
       "\xEF\xBB\xBF[A]\nx=1\n", "\xEF\xBB\xBFx=1\n", {"Zeile: [A] unter Abschnitt [A] gel\x94scht."}},
      {"last line without line end kept as it is", "ZL", {"[A]", "x=1"}, {},
       "[A]\nx=1\ny=2", "[A]\ny=2", {"Zeile: x=1 unter Abschnitt [A] gel\x94scht."}},
      {"last line without line end deleted", "ZL", {"[A]", "y=2"}, {},
       "[A]\nx=1\ny=2", "[A]\nx=1\n", {"Zeile: y=2 unter Abschnitt [A] gel\x94scht."}},
  };
  for (const auto& c : cases) Run(c);
}

TEST_F(LineCommandTest, ChangeLines) {
  const CommandCase cases[] = {
      {"in place", "ZE", {"[A]", "x=?", "x=9"}, {},
       "[A]\nx=1\ny=2\n\n[B]\nx=1\n", "[A]\nx=9\ny=2\n\n[B]\nx=1\n",
       {"Zeile: x=1 unter Abschnitt [A] in x=9 ge\x84ndert."}},
      {"nothing matches: rewritten unchanged", "ZE", {"[A]", "q=?", "q=1"}, {},
       "[A]\nx=1\n", "[A]\nx=1\n", {"Fehler: Zeile: q=? unter Abschnitt [A] nicht gefunden."}, 42},
      {"/F adds behind the section's last line", "ZE", {"[A]", "q=?", "q=1"}, kForce,
       "[A]\nx=1\n\n[B]\n", "[A]\nx=1\n\nq=1\n[B]\n", {"Zeile: q=1 unter Abschnitt [A] eingetragen."}},
      {"/F with /O adds under the header", "ZE", {"[A]", "q=?", "q=1"}, {.force = true, .top = true},
       "[A]\nx=1\n\n[B]\n", "[A]\nq=1\nx=1\n\n[B]\n", {"Zeile: q=1 unter Abschnitt [A] eingetragen."}},
      {"/F appends a missing section and the line", "ZE", {"[C]", "q", "q=1"}, kForce,
       "[A]\nx=1\n", "[A]\nx=1\n[C]\nq=1\n", {"Abschnitt: [C] angehangen.", "Zeile: q=1 eingetragen."}},
      {"/F append does not join an open last line", "ZE", {"[C]", "q", "q=1"}, kForce,
       "[A]\nx=1", "[A]\nx=1\n[C]\nq=1\n", {"Abschnitt: [C] angehangen.", "Zeile: q=1 eingetragen."}},
      {"the append leaves Ctrl-Z bytes of the file alone", "ZE", {"[C]", "q", "q=1"}, kForce,
       "[A]\nctl=\x1Az\n", "[A]\nctl=\x1Az\n[C]\nq=1\n",
       {"Abschnitt: [C] angehangen.", "Zeile: q=1 eingetragen."}},
      {"missing section", "ZE", {"[C]", "q", "q=1"}, {},
       "[A]\n", "[A]\n", {"Fehler: Abschnitt: [C] ist nicht vorhanden."}, 41},
      {"/O and /F on a section without body add nothing", "ZE", {"[A]", "q", "q=1"},
       {.force = true, .top = true}, "[A]\n[B]\n", "[A]\n[B]\n",
       {"Zeile: q unter Abschnitt [A] nicht gefunden."}, 42},
      {"/O with /M 1: the first match moves up, the second stays", "ZE", {"[A]", "x=?", "x=9"},
       {.top = true, .max = 1}, "[A]\ny=0\nx=1\nx=2\n", "[A]\nx=9\ny=0\nx=2\n",
       {"Zeile: x=1 unter Abschnitt [A] in x=9 ge\x84ndert."}},
      {"/O keeps the order of changed and unchanged lines", "ZE", {"[A]", "x=?", "X"}, kTop,
       "[A]\na\nx=1\nb\nx=2\n", "[A]\nX\nX\na\nb\n",
       {"Zeile: x=1 unter Abschnitt [A] in X ge\x84ndert.", "Zeile: x=2 unter Abschnitt [A] in X ge\x84ndert."}},
      {"/M stops at the limit and skips later sections", "ZE", {"[?]", "x=?", "x"}, {.max = 1},
       "[A]\nx=1\nx=2\n[B]\nx=3\n", "[A]\nx\nx=2\n[B]\nx=3\n",
       {"Zeile: x=1 unter Abschnitt [A] in x ge\x84ndert."}},
      {"a not-found report per section without change", "ZE", {"[A?]", "x=?", "x=2"}, {},
       "[A1]\nx=1\n[A2]\ny=1\n", "[A1]\nx=2\n[A2]\ny=1\n",
       {"Zeile: x=1 unter Abschnitt [A1] in x=2 ge\x84ndert.",
        "Fehler: Zeile: x=? unter Abschnitt [A?] nicht gefunden."}, 42},
      {"whole-file mode", "ZE", {"????", "a=?", "a=5"}, {},
       "a=1\nb=2\n", "a=5\nb=2\n", {"Zeile: a=1 in a=5 ge\x84ndert."}},
      {"whole-file mode with /F", "ZE", {"????", "q", "r"}, kForce,
       "a\n", "a\nr\n", {"Zeile: r eingetragen."}},
      {"/F behind an open last line is not joined", "ZE", {"[A]", "q", "q=1"}, kForce,
       "[A]\nx=1", "[A]\nx=1\nq=1\n", {"Zeile: q=1 unter Abschnitt [A] eingetragen."}},
      {"replacing an open last line", "ZE", {"[A]", "x=1", "x=2"}, {},
       "[A]\nx=1", "[A]\nx=2\n", {"Zeile: x=1 unter Abschnitt [A] in x=2 ge\x84ndert."}},
  };
  for (const auto& c : cases) Run(c);
}

class SectionWalkTest : public testfix::CommandTest {};

TEST_F(SectionWalkTest, UntouchedLinesStayByteIdentical) {
  const std::string longLine = "long=" + std::string(5000, 'w');
  const std::string rest = "\r\n\r\n[B]\nlf=only\n \t[not a header]\r\nlone\rcr\r\n";
  Call(";c\r\n[A]\r\n" + longLine + "\r\nt=\ta\t\r\nctl=\x1Az\r\nx=1" + rest,
       "ZE", {"[A]", "x=1", "x=2"});
  // The text base drops Ctrl-Z from every line it reads, copied or not.
  EXPECT_EQ(Read("TEST.INI"), ";c\r\n[A]\r\n" + longLine + "\r\nt=\ta\t\r\nctl=z\r\nx=2" + rest);
}

TEST_F(SectionWalkTest, SectionsBeyondTheFourHundredthAreWalkedToo) {
  std::string head;
  for (int i = 1; i <= 399; ++i) head += "[S" + std::to_string(i) + "]\r\n";
  const std::string tail = "[S401]\r\nk=2\r\n[S5]\r\n";
  Call(head + "[S400]\r\nk=1\r\n" + tail, "ZL", {"[S40?", "?"});
  // [S40], [S400] and [S401] go, whole; the section behind them stays.
  EXPECT_EQ(Read("TEST.INI"), head.substr(0, head.find("[S40]")) + head.substr(head.find("[S41]")) + "[S5]\r\n");
  EXPECT_EQ(run::State.lastErrorNumber, 0);
}

TEST_F(SectionWalkTest, FilesBeyond65535Lines) {
  std::string body;
  for (int i = 0; i < 70000; ++i) body += "k" + std::to_string(i) + "=v\n";
  Call("[A]\n" + body + "[B]\nx=1\n", "ZA", {"[B]", "y=2"});
  EXPECT_EQ(Read("TEST.INI"), "[A]\n" + body + "[B]\nx=1\ny=2\n");
  Call("[A]\n" + body + "[B]\nx=1\n", "ZL", {"[B]", "x=1"});
  EXPECT_EQ(Read("TEST.INI"), "[A]\n" + body + "[B]\n");
}

TEST_F(SectionWalkTest, WalkHandsOnlySelectedSectionsToTheTreatment) {
  const std::string before = "pre\n[A]\na\n[B]\nb\n[C]\nc\n";
  std::vector<int> treated;
  auto selectAAndC = [&] {
    Write("TEST.INI", before);
    SetTokens({"TEST.INI", "ZL", "[?", "x"});
    engine::LoadIniDocument();
    engine::FindSection("[A]");
    engine::MatchList.Entries.push_back(3);
    engine::MatchList.MatchCount = 2;
    treated.clear();
  };

  selectAAndC();
  engine::SectionWalk(false, [&](int s) {
    treated.push_back(s);
    const auto& e = engine::SectionIndex.Entries[static_cast<std::size_t>(s)];
    engine::WriteNewLine("<" + std::to_string(s) + ">");
    for (std::int32_t n = e.FirstLine + 1; n <= e.LastLine; ++n) engine::WriteRawLine(n);
  });
  EXPECT_EQ(treated, (std::vector<int>{1, 3}));
  EXPECT_EQ(Read("TEST.INI"), "pre\n<1>\na\n[B]\nb\n<3>\nc\n");

  // With the limit per section, a section is passed over once the limit is reached.
  selectAAndC();
  engine::ActionCount = 0;
  run::Options.maxActions = 1;
  engine::SectionWalk(true, [&](int s) {
    treated.push_back(s);
    ++engine::ActionCount;
    const auto& e = engine::SectionIndex.Entries[static_cast<std::size_t>(s)];
    for (std::int32_t n = e.FirstLine; n <= e.LastLine; ++n) engine::WriteNewLine(xText::ReadLine(n) + "!");
  });
  EXPECT_EQ(treated, std::vector<int>{1});
  EXPECT_EQ(Read("TEST.INI"), "pre\n[A]!\na!\n[B]\nb\n[C]\nc\n");
}

}  // namespace
