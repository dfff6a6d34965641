// Tests of keyboard waiting with scripted keys: key texts, LastKey, flushing,
// the end of input, and the screen shown before a full-screen wait.
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/console.h"
#include "platform/test_world.h"
#include "screen/screen.h"
#include "screen/scrstack.h"

namespace {

namespace console = platform::console;

// Feeds scripted keys to the keyboard functions and checks the returned text, LastKey and what
// stays unread. Screen, screen stack and keyboard state are set up anew for each test, after the
// console is caught in output_.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::CaptureForTests(console::Sink::Plain, &output_, 25);
    xCrt::InitScreen();
    xScr::InitScreenStack();
    xKeyb::ResetKeyboard();
  }
  void TearDown() override { testworld::ReleaseConsole(); }
  std::string output_;
};

// An extended key arrives as a zero byte and a scan code: 'H' is 72, 'P' is 80. The braces build
// the string byte by byte, since a plain literal would end at the zero.
const std::string kUp{'\0', 'H'};
const std::string kDown{'\0', 'P'};

TEST_F(KeyboardTest, KeyWaitReturnsTheKeyTextOfTheFirstAcceptedKey) {
  struct Case {
    std::string keys, accepted, text;
    int lastKey;
  };
  const Case cases[] = {
      {kUp, "\x1b" "@H", "@H", 72},
      {"x" + kDown + "H" + kUp, "\x1b" "@H", "H", 'H'},  // a letter occurring in the accepted text counts
      {"x" + kDown + kUp, "\x1b" "@H", "@H", 72},
      {"x", std::string(xKeyb::kAnyKey), "x", 'x'},
      {kDown, std::string(xKeyb::kAnyKey), "@P", 80},
      {std::string{'\0', 68}, std::string(xKeyb::kAnyKey), "\x01", 1},    // F10
      {std::string{'\0', 15}, "\x0F", "\x0F", 15},                        // Shift+Tab
      {std::string{'\0', 104}, "\x02", "\x02", 2},                        // Alt+F1
      {std::string{'\0', 84}, "\x03", "\x03", 3},                         // Shift+F1
      {std::string{'\0', 62}, "\x04", "\x04", 4},                         // F4
      {"\r", "\r\x1b", "\r", 13},
      {"", "\x1b", "\x1b", 27},     // the end of input is Escape
      {"abc", "q", "\x1b", 27},     // and ends a wait that does not accept it
  };
  // An extended key without a character of its own gets the text "@" plus its scan code as a
  // letter, and LastKey holds the last character: "@H" leaves 72. Keys that are not accepted are
  // read and dropped, so "abc" against "q" runs out of input and gives Escape.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys) + " in " + testing::PrintToString(c.accepted));
    console::ScriptKeysForTests(c.keys);
    EXPECT_EQ(xKeyb::KeyWait(c.accepted), c.text);
    EXPECT_EQ(xKeyb::LastKey(), c.lastKey);
  }
}

TEST_F(KeyboardTest, KeyWaitAnyLeavesTheFirstCharacterOfTheKeyText) {
  struct Case {
    std::string keys;
    int lastKey;
  };
  // Here LastKey is the first character of the key text, so cursor up leaves 64, the "@", where
  // KeyWait leaves 72.
  const Case cases[] = {{"k", 'k'}, {kUp, 64}, {std::string{'\0', 68}, 1}, {std::string{'\0', 15}, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    xScr::SetCursorShape(6, 7);
    // The "z" behind the key must still be there afterwards; for cursor up this shows that both
    // bytes were taken as one key.
    console::ScriptKeysForTests(c.keys + "z");
    xKeyb::KeyWaitAny();
    EXPECT_EQ(xKeyb::LastKey(), c.lastKey);
    EXPECT_EQ(xScr::GetCursorShape(), (xScr::CursorShape{6, 7})) << "the cursor is shown again";
    EXPECT_TRUE(xKeyb::KeyAvailable()) << "only one key is taken";
  }
}

TEST_F(KeyboardTest, FlushKeysDiscardsWhatWasTypedAhead) {
  console::ScriptKeysForTests("abc");
  EXPECT_TRUE(xKeyb::KeyAvailable());
  xKeyb::FlushKeys();
  EXPECT_FALSE(xKeyb::KeyAvailable());
  // A value to be overwritten: the read that finds no key returns 0 and sets LastKey to 0 as well.
  xKeyb::SetLastKey("q");
  EXPECT_EQ(xKeyb::ReadAnyKey(), 0);
  EXPECT_EQ(xKeyb::LastKey(), 0);
}

TEST_F(KeyboardTest, ReadAnyKeyDeliversExtendedKeysAsTwoBytes) {
  console::ScriptKeysForTests(kUp + "a");
  // This 0 announces an extended key, and the next read delivers its scan code. The same 0 is
  // returned when no key is waiting.
  EXPECT_EQ(xKeyb::ReadAnyKey(), 0);
  EXPECT_EQ(xKeyb::ReadAnyKey(), 72);
  EXPECT_EQ(xKeyb::LastKey(), 72);
  EXPECT_EQ(xKeyb::ReadKeyIdle(), 'a');
  EXPECT_EQ(xKeyb::ReadKeyIdle(), 27) << "past the end every read is Escape";
  EXPECT_EQ(xKeyb::ReadKeyIdle(), 27);
}

TEST_F(KeyboardTest, SetLastKeyStoresTheFirstCharacter) {
  xKeyb::SetLastKey("Hallo");
  EXPECT_EQ(xKeyb::LastKey(), 'H');
  xKeyb::SetLastKey("");
  EXPECT_EQ(xKeyb::LastKey(), 0);
}

TEST_F(KeyboardTest, FullScreenIsPresentedBeforeTheWait) {
  // The pinned world has no TERM, and full screen on the terminal sink needs one. It is set before
  // the capture and goes back when the test ends.
  testworld::ScopedEnv term{"TERM", "xterm-256color"};
  console::CaptureForTests(console::Sink::Terminal, &output_, 25);
  xCrt::InitScreen();
  xCrt::BeginFullScreen();
  xCrt::PutText(3, 3, xCrt::White, xCrt::Blue, "Q");
  // Drops what entering full screen has written, so the "Q" found below was sent by the key wait;
  // the test itself never calls Present.
  output_.clear();
  // With no keys the read returns Escape at once instead of waiting.
  console::ScriptKeysForTests("");
  xKeyb::ReadKeyIdle();
  EXPECT_NE(output_.find("\x1b[97m\x1b[44mQ"), std::string::npos);
  xCrt::EndFullScreen();
}

}  // namespace
