// The key prompt of the message routes.
#include "run/messages.h"
#include "screen/keyboard.h"
#include "screen/screen.h"

namespace run {

void WaitAnyKey() {
  xCrt::WriteText("Bitte beliebige Taste dr\x81" "cken.");
  xKeyb::KeyWaitAny();
  xCrt::RestartLine();
}

}  // namespace run
