// Reading list and control files by lines: both line ends, a lone CR as
// text, Ctrl-Z as the end of the file, and lines longer than a read chunk.
#include "driver/textlines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/inifile_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class TextLinesTest : public testfix::IniFileTest {
 protected:
  Lines ReadAll(const std::string& bytes) {
    Write("T.TXT", bytes);
    driver::TextLines reader("T.TXT");
    Lines lines;
    for (std::string line; reader.Next(line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(TextLinesTest, SplitsAtLfAndCrLfOnly) {
  struct Case {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\nc", {"a", "b", "c"}},
      {"\n\r\n", {"", ""}},
      {"a\rb\n", {"a\rb"}},
      {"a\n\x1A" "b\n", {"a"}},
      {"a\x1A", {"a"}},
      {"\x1A" "a\n", {}},
      {"\xEF\xBB\xBFW.INI ZA\r\nx\r\n", {"W.INI ZA", "x"}},
      {"a\xEF\xBB\xBF\n", {"a\xEF\xBB\xBF"}},   // only at the very start
      {"\xEF\xBB\xBF", {}},
      {"\xEF\xBB\xBF\n", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(ReadAll(c.bytes), c.lines);
  }
}

TEST_F(TextLinesTest, LongLinesAndACrLfAcrossTwoReads) {
  // The reader takes 64 KiB at a time: the CR is the chunk's last byte.
  const std::string first(65535, 'x');
  const std::string second(200000, 'y');
  EXPECT_EQ(ReadAll(first + "\r\n" + second + "\r\nz"), (Lines{first, second, "z"}));
}

}  // namespace
