// The pseudo-commands of calls and control files: a text on the screen, a
// pause, a tone, and a command line run through the command interpreter.
#include "engine/pseudo.h"

#include <cstdint>
#include <string>

#include "engine/handlers.h"
#include "platform/console.h"
#include "platform/process.h"
#include "run/messages.h"
#include "run/runstate.h"
#include "support/strings.h"

namespace engine {

namespace {

// What follows the first "=" of token 1.
std::string TextAfterEquals(const std::string& token) {
  const std::size_t eq = token.find('=');
  return eq == std::string::npos ? std::string() : token.substr(eq + 1);
}

int WordOrZero(std::string_view text) {
  const std::int32_t n = xConvert::StrToLong(text);
  return n < 0 || n > 0xFFFF ? 0 : static_cast<int>(n);
}

}  // namespace

BeepTone ParseBeep(std::string_view token1, std::string_view token2) {
  std::string text = std::string(token1.size() > 5 ? token1.substr(5) : std::string_view()) + std::string(token2);
  text = xConvert::RemoveChar(xConvert::TrimBoth(text).substr(0, 20), ' ');
  BeepTone tone;
  if (text.empty()) return tone;
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) {
    tone.frequency = WordOrZero(text);
  } else {
    tone.frequency = WordOrZero(std::string_view(text).substr(0, comma));
    tone.milliseconds = WordOrZero(std::string_view(text).substr(comma + 1));
  }
  return tone;
}

std::string ShellInterpreter() {
  const std::string comspec = platform::GetEnv("COMSPEC");
  if (!comspec.empty() && platform::IsExecutableFile(comspec)) return comspec;
  return platform::FindExecutableInPath("sh");
}

void EchoText() {
  std::string text = TextAfterEquals(run::Token(1));
  for (int i = 2; i <= run::kTokenCount; ++i) text += " " + run::Token(i);
  // Straight to the screen, not through the message routes: shown under /Q
  // as well, and never logged.
  run::ShowLineUnrouted(xConvert::Cut255(text));
}

void DelaySeconds() {
  const std::int16_t seconds = xConvert::StrToInt(xConvert::TrimBoth(TextAfterEquals(run::Token(1))));
  // A negative count has no meaning of its own; it waits for a key like 0.
  if (seconds <= 0) {
    run::WaitAnyKey();
    return;
  }
  run::RestartScreenLine();
  for (int i = 0; i < seconds; ++i) {
    // One dot per second, drawn like a progress bar: plain output leaves it out.
    run::DrawProgressMark("\xF9");
    platform::SleepMilliseconds(1000);
  }
  run::RestartScreenLine();
}

void BeepCommand() {
  const BeepTone tone = ParseBeep(run::Token(1), run::Token(2));
  if (tone.frequency > 18) platform::console::Bell();
  platform::SleepMilliseconds(tone.milliseconds);
}

void RunShellCommand() {
  std::string& first = run::Tokens[1];
  const std::string command = TextAfterEquals(first);
  first = command;
  const std::string interpreter = ShellInterpreter();
  run::ShowInfo(xConvert::Cut255("DOS-Shell (" + interpreter + ") Aufruf mit Parameter: $" + command + "%"));
  // A command could change any file: a dry run starts none.
  if (run::Options.dryRun) {
    run::ShowInfo("Testlauf: Aufruf nicht ausgef\x81hrt.");
    return;
  }
  if (interpreter.empty()) {
    run::ReportError(run::kErrText, "COMMAND.COM nicht gefunden.", run::error::kNoShell);
    return;
  }
  const int r = platform::RunInterpreter(interpreter, command) & 0xFF;
  if (r != 0) {
    run::ReportError(run::kErrText, xConvert::Cut255("Bei Ausf\x81hrung COMMAND.COM /C" + command + " (" +
                                                           std::to_string(r) + ")"),
                        run::error::kShellFailed);
  }
}

}  // namespace engine
