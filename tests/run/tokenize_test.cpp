// The call-line tokenizer: blanks separate, quotes group, surplus tokens drop.
#include <gtest/gtest.h>

#include <vector>

#include "run/runstate.h"

namespace {

std::vector<std::string> TokensOf(const std::string& line) {
  run::TokenizeCallLine(line);
  std::vector<std::string> out;
  int last = 0;
  for (int i = 1; i <= run::kTokenCount; ++i)
    if (!run::Token(i).empty()) last = i;
  for (int i = 1; i <= last; ++i) out.push_back(run::Token(i));
  return out;
}

TEST(TokenizeCallLine, SplitsAndGroups) {
  struct Case {
    std::string line;
    std::vector<std::string> tokens;
  } cases[] = {
      {"WIN.INI ZA [Desktop] Wallpaper=(None) /S /L", {"WIN.INI", "ZA", "[Desktop]", "Wallpaper=(None)", "/S", "/L"}},
      {"TEST.INI ZA \"[MS Word 2.0]\" x=1", {"TEST.INI", "ZA", "[MS Word 2.0]", "x=1"}},
      // Two blanks leave an empty token between them.
      {"TEST.INI  VI", {"TEST.INI", "", "VI"}},
      // A quote neither starts nor ends a token by itself.
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"\"\" x", {"", "x"}},
      // A tab is an ordinary character.
      {"a\tb c", {"a\tb", "c"}},
      // A line that starts with a blank has an empty first token.
      {" WIN.INI ZA", {"", "WIN.INI", "ZA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TokensOf(c.line), c.tokens);
    EXPECT_EQ(run::LastCallLine, c.line);
  }
}

TEST(TokenizeCallLine, DropsTokensBeyondTwentyAndCutsAt255) {
  std::string line;
  for (int i = 1; i <= 25; ++i) line += "t" + std::to_string(i) + " ";
  run::TokenizeCallLine(line);
  EXPECT_EQ(run::Token(20), "t20");
  EXPECT_EQ(run::Token(21), "");

  run::TokenizeCallLine(std::string(300, 'x') + " y");
  EXPECT_EQ(run::Token(1), std::string(255, 'x'));
  EXPECT_EQ(run::Token(2), "y");
}

TEST(TokenizeCallLine, EmptiesPreviousTokens) {
  run::TokenizeCallLine("a b c d");
  run::TokenizeCallLine("x");
  EXPECT_EQ(run::Token(1), "x");
  EXPECT_EQ(run::Token(2), "");
  EXPECT_EQ(run::Token(4), "");
}

}  // namespace
