// A batch group's working copy and the lock it holds for the whole group.
#include "engine/group.h"

#include <string>

#include "engine/commit.h"
#include "platform/errors.h"
#include "run/outfile.h"
#include "run/runstate.h"
#include "support/dos.h"
#include "support/log.h"
#include "textstore/textbase.h"

namespace engine {

bool IniContent::LastLineLacksLineEnd() const {
  return bytes != nullptr ? LastLineOfBytesLacksLineEnd(*bytes) : engine::LastLineLacksLineEnd(file);
}

void IniContent::CopyAll() const {
  if (bytes != nullptr)
    run::OutWrite(*bytes);
  else
    StartWithOldBytes(file);
}

namespace {

// A group's state is held in memory while it is no larger than this.
std::uint64_t memoryStateAtMost = kGroupMemoryDefault;

// The batch group: its INI file (as named in token 1), the lock held for the
// whole group and, once a command of the group changed it, the working copy
// that holds the group's state: in memory, or in a work file beside the
// temporary file once it outgrew memoryStateAtMost.
struct Group {
  bool active = false;
  std::string ini;
  xDos::FileLock lock;
  bool writing = false;      // the output file is the group's next state
  std::string workingCopy;   // the work file of the state, if it is on disk
};
Group group;

// States in memory, written in turn: the next one goes into the other
// buffer, whose room is kept, while the text base reads the present one
// (every change of a group starts from the state its line loaded). A buffer
// outlives its group only as long as the text base may read it.
struct MemoryStates {
  std::string bytes[2];
  int current = -1;   // the group's state, -1 when it is not in memory
  int next = -1;      // the one being written
  int read = -1;      // the one the text base reads

  int Spare() const { return current == 0 ? 1 : 0; }
  // Gives back the room of those that hold nothing needed.
  void Release() {
    for (int i = 0; i < 2; ++i)
      if (i != current && i != next && i != read) std::string().swap(bytes[i]);
  }
};
MemoryStates memory;

// A fresh name for a work file of this run, beside the temporary file.
std::string DrawWorkFileName() {
  const std::string& temp = run::TempFileName;
  const std::size_t sep = temp.find_last_of("/\\");
  const std::string dir = sep == std::string::npos ? std::string() : temp.substr(0, sep + 1);
  return dir + "INI-" + xDos::RandomName(8) + ".WRK";
}

}  // namespace

IniContent CurrentIni() {
  if (group.active && memory.current >= 0) return {&memory.bytes[memory.current], {}};
  if (group.active && !group.workingCopy.empty()) return {nullptr, group.workingCopy};
  return {nullptr, run::Token(1)};
}

void StartNewIniContent() {
  if (!group.active) {
    run::OutCreateVersion(run::Token(1));
    return;
  }
  group.writing = true;
  // Once on disk, a group's state stays there; a file too large from the
  // start goes there right away.
  const auto atMost = static_cast<std::int64_t>(memoryStateAtMost);
  const bool onDisk = !group.workingCopy.empty() || (memory.current < 0 && xDos::FileSizeOf(group.ini) > atMost);
  if (onDisk) {
    run::OutCreateWork(DrawWorkFileName);
    return;
  }
  memory.next = memory.Spare();
  run::OutCreateMemory(memory.bytes[memory.next], memoryStateAtMost, DrawWorkFileName);
}

void SetGroupMemoryLimit(std::uint64_t bytes) { memoryStateAtMost = bytes; }

void BeginGroup(const std::string& ini) {
  EndGroup();
  group.active = true;
  group.ini = ini;
  group.lock = LockForChange(ini);
  xLog::HoldRecords();
}

void EndGroup() {
  if (!group.active) return;
  if (memory.current >= 0)
    xDos::CopyBytes(memory.bytes[memory.current], group.ini);
  else if (!group.workingCopy.empty())
    xDos::CopyFile(group.workingCopy, group.ini);
  AbandonGroup();   // the working copy has done its part
  xLog::WriteHeldRecords();
}

void AbandonGroup() {
  if (group.writing) run::OutAbandonWork();
  if (!group.workingCopy.empty()) xDos::DeleteFile(group.workingCopy);
  group.lock.Release();
  group.active = false;
  group.writing = false;
  group.ini.clear();
  group.workingCopy.clear();
  memory.current = memory.next = -1;
  memory.Release();
}

bool InGroup() { return group.active; }

const std::string& GroupFile() { return group.ini; }

void UseIniAsText() {
  const IniContent content = CurrentIni();
  if (content.bytes != nullptr) {
    xText::SetTextBytes(run::Token(1), *content.bytes);
    memory.read = memory.current;
    return;
  }
  xText::SetTextFile(content.file, content.file != run::Token(1));
  memory.read = -1;
  memory.Release();
}

void TakeNewGroupState() {
  if (!group.writing) return;
  group.writing = false;
  const std::string state = run::OutWorkFile();
  if (state.empty()) {
    // The change lands in the working copy only: no replace of the INI file
    // until the group ends.
    memory.current = memory.next;
    memory.next = -1;
    return;
  }
  // The state outgrew memory and went to a work file: from now on the
  // working copy is on disk.
  memory.current = memory.next = -1;
  memory.Release();
  for (int attempt = 0;; ++attempt) {
    const bool own = !group.workingCopy.empty();
    if (!own) group.workingCopy = DrawWorkFileName();
    if (xDos::MoveWorkFile(state, group.workingCopy, own)) return;
    // Somebody's entry has the name: draw another.
    group.workingCopy.clear();
    if (attempt == 50) platform::RunTimeError(platform::kAccessDenied, "rename", state);
  }
}

}  // namespace engine
