// The pseudo-commands that stand in place of the INI file name in a call or a
// control-file line: /ECHO=, /DELAY=, /BEEP and /SHELL=. Their handlers are
// declared in engine/handlers.h; here are the choices they make, which tests
// call on their own.
#pragma once

#include <string>
#include <string_view>

namespace engine {

struct BeepTone {
  int frequency = 440;      // Hz; 18 or less sounds nothing
  int milliseconds = 300;   // always waited
};

// The tone of /BEEP from token 1 (after its "/BEEP") and token 2: nothing for
// 440 Hz and 300 ms, a number for the frequency, or frequency,duration. Both
// are 16-bit unsigned; a text outside 0..65,535 or not a number reads as 0.
BeepTone ParseBeep(std::string_view token1, std::string_view token2);

// The interpreter of /SHELL=: COMSPEC when it names an executable file,
// otherwise sh along PATH (never the current directory); empty when none.
std::string ShellInterpreter();

}  // namespace engine
