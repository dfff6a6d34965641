// Large files go through the disk index: the edits land where they belong and
// every other byte stays, beyond 10,001 and beyond 65,535 lines.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace {

// Edits generated files of 10,001 to 70,000 lines and compares the whole result byte by byte with
// a string edited the same way in memory. The value length cycles with the line number, from "k7="
// to "k13=vvvvvv", so neighbouring lines differ in size as well as in name. A second test does the
// same with one very long line and with tabs.
std::string Body(int lines, const std::string& eol) {
  std::string s;
  for (int i = 1; i <= lines; ++i) s += "k" + std::to_string(i) + "=" + std::string(i % 7, 'v') + eol;
  return s;
}

TEST(LargeFiles, EditsAcrossTheDiskIndex) {
  for (int lines : {10001, 10002, 70000}) {
    for (const std::string eol : {"\r\n", "\n"}) {
      SCOPED_TRACE(std::to_string(lines) + (eol == "\n" ? " LF" : " CR LF"));
      e2e::TempDir dir;
      // [A] holds almost all lines; [B] and [C] stand behind line 65,535 for the larger file.
      const std::string a = "[A]" + eol + Body(lines - 6, eol);
      // The header, the lines - 6 body lines and these five add up to exactly the wanted count:
      // 9,995 + 6 = 10,001. The status line reports one more, for the empty rest after the final
      // line end.
      const std::string before = a + "[B]" + eol + "x=1" + eol + "y=2" + eol + "[C]" + eol + "z=3" + eol;
      dir.write("BIG.INI", before);

      auto r = e2e::Run(dir, {"BIG.INI", "ZE", "[B]", "y=?", "y=neu"}, {{"NOSPACECHK", "TRUE"}});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      std::string after = a + "[B]" + eol + "x=1" + eol + "y=neu" + eol + "[C]" + eol + "z=3" + eol;
      // The next command works on this result, so a mismatch ends the test here.
      ASSERT_EQ(dir.read("BIG.INI"), after);
      EXPECT_NE(r.out.find("Bearbeite Datei: BIG.INI mit " + std::to_string(lines + 1) + " Zeilen und 3 Abschnitten"),
                std::string::npos)
          << r.out;

      r = e2e::Run(dir, {"BIG.INI", "ZA", "[C]", "w=4"}, {{"NOSPACECHK", "TRUE"}});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      after += "w=4" + eol;
      ASSERT_EQ(dir.read("BIG.INI"), after);

      // A change deep inside the big section.
      r = e2e::Run(dir, {"BIG.INI", "ZL", "[A]", "k" + std::to_string(lines - 7) + "=?"}, {{"NOSPACECHK", "TRUE"}});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::string gone = "k" + std::to_string(lines - 7) + "=" + std::string((lines - 7) % 7, 'v') + eol;
      std::string expected = after;
      expected.erase(expected.find(gone), gone.size());
      EXPECT_EQ(dir.read("BIG.INI"), expected);
      // No work file or index may remain beside the INI file.
      EXPECT_EQ(dir.list(), std::vector<std::string>{"BIG.INI"});
    }
  }
}

TEST(LargeFiles, LongLinesAndTabsStayByteIdentical) {
  e2e::TempDir dir;
  // The line has 100,005 characters before its line end and lies in front of the edited section,
  // so it has to be copied through unchanged.
  const std::string longLine = "long=" + std::string(100000, 'L') + "\r\n";
  const std::string before = "[A]\r\n" + longLine + "tab=\ta\tb\r\n[B]\r\nx=1\r\n";
  dir.write("W.INI", before);
  auto r = e2e::Run(dir, {"W.INI", "ZE", "[B]", "x=1", "x=" + std::string(200, 'N')});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir.read("W.INI"), "[A]\r\n" + longLine + "tab=\ta\tb\r\n[B]\r\nx=" + std::string(200, 'N') + "\r\n");
}

}  // namespace
