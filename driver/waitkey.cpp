// The key prompt of the message routes.
#include "driver/messages.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace driver {

void WaitAnyKey() {
  xCrt::WriteText("Bitte beliebige Taste dr\x81" "cken.");
  xKeyb::KeyWaitAny();
  xCrt::RestartLine();
}

}  // namespace driver
