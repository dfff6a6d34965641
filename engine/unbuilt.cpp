// Handlers whose commands are not built yet. Each one moves to its own module
// when it is written; this file goes away when it is empty.
#include "driver/messages.h"
#include "engine/handlers.h"

namespace engine {
namespace {
void NotBuilt(const char* name) {
  driver::ReportError(driver::kErrText, std::string("Kommando ") + name + " ist noch nicht eingebaut.");
}
}  // namespace

void ExportLinesToFile() { NotBuilt("ZX"); }
void ExportLinesToEnvironment() { NotBuilt("ZXE"); }
void RemoveBlankLines() { NotBuilt("XX"); }
void DelaySeconds() { NotBuilt("/DELAY="); }
void EchoText() { NotBuilt("/ECHO="); }
void BeepCommand() { NotBuilt("/BEEP"); }
void RunShellCommand() { NotBuilt("/SHELL="); }
void ViewFile() { NotBuilt("VI"); }
void ViewSections() { NotBuilt("V2"); }

}  // namespace engine
