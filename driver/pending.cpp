// INI lists and batch mode are not built yet; each part moves to its own
// module when it is written, and this file goes away.
#include "driver/batch.h"
#include "driver/inilist.h"
#include "driver/messages.h"

namespace driver {

void ProcessIniList() { ReportError(kErrText, "INI-Listen sind noch nicht eingebaut."); }
void RunControlFile(const std::string&) { ReportError(kErrText, "Batchmode ist noch nicht eingebaut."); }

}  // namespace driver
