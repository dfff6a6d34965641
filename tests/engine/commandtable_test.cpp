// The command table's invariants: every name reaches its own entry, and the
// columns agree with one another, so a row added or changed cannot shadow,
// double or contradict another.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "engine/commandtable.h"
#include "support/strings.h"

namespace {

using engine::CommandEntry;
using engine::Place;

TEST(CommandTableTest, EveryNameAndAliasIsUniqueAndReachesItsOwnEntry) {
  std::set<std::string> names;
  std::set<int> codes;
  for (const CommandEntry& c : engine::CommandTable()) {
    SCOPED_TRACE(c.name);
    for (const char* name : {c.name, c.alias}) {
      if (name == nullptr) continue;
      // Tokens are upper-cased before the lookup.
      EXPECT_EQ(xConvert::UpperCase(name), name);
      EXPECT_TRUE(names.insert(name).second) << name << " twice";
      if (c.place == Place::kCommand)
        EXPECT_EQ(engine::FindCommand(name), &c) << name;
      else
        EXPECT_EQ(engine::FindPseudoCommand(name, c.place), &c) << name;
    }
    if (c.code != 0) {
      EXPECT_TRUE(codes.insert(c.code).second) << "code " << c.code << " twice";
    }
  }
  EXPECT_EQ(engine::FindCommand("QQ"), nullptr);
}

TEST(CommandTableTest, ColumnsAgreeWithEachOther) {
  for (const CommandEntry& c : engine::CommandTable()) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(c.handler, nullptr);
    if (c.place == Place::kCommand) {
      // Token 1 is the INI file, token 2 the command, then at least a section.
      EXPECT_GE(c.firstOptionToken, 3);
      EXPECT_LE(c.firstOptionToken, 6);
      EXPECT_NE(c.code, 0);
      EXPECT_FALSE(c.movesStatusBar);
      // A file parameter follows the command, among the first three parameters.
      if (c.fileToken != 0) {
        EXPECT_GE(c.fileToken, 3);
        EXPECT_LE(c.fileToken, 5);
      }
      EXPECT_FALSE(c.fileToken != 0 && c.fileOutsideTokens != nullptr) << "two files beside the INI file";
      // A backup is made only before a command that writes a file.
      if (c.backup) {
        EXPECT_TRUE(c.changesFile || c.fileToken != 0);
      }
    } else {
      // A pseudo-command stands in token 1 and works on no INI file.
      EXPECT_EQ(c.alias, nullptr);
      EXPECT_EQ(c.firstOptionToken, 1);
      EXPECT_FALSE(c.backup);
      EXPECT_FALSE(c.changesFile);
      EXPECT_EQ(c.fileToken, 0);
      EXPECT_EQ(c.fileOutsideTokens, nullptr);
      EXPECT_EQ(c.code == 0, c.place == Place::kControlFileOnly);
    }
  }
}

TEST(CommandTableTest, NoPseudoCommandIsHiddenBehindAnEarlierPrefix) {
  // Pseudo-commands are compared on their first characters in table order.
  const auto table = engine::CommandTable();
  for (std::size_t i = 0; i < table.size(); ++i)
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      if (table[i].place == Place::kCommand || table[i].place != table[j].place) continue;
      EXPECT_FALSE(std::string_view(table[j].name).starts_with(table[i].name))
          << table[j].name << " behind " << table[i].name;
    }
}

}  // namespace
