// The INI file of the present command and a batch group's working copy: the
// one owner of the group's states, which hands the text base and the rewrite
// writer views of them and the output file the room for the next one.
#include "engine/group.h"

#include <string>
#include <utility>

#include "engine/commit.h"
#include "run/outfile.h"
#include "support/dos.h"
#include "support/log.h"
#include "textstore/textbase.h"

namespace engine {

bool IniContent::LastLineLacksLineEnd() const {
  return inMemory ? LastLineOfBytesLacksLineEnd(bytes) : engine::LastLineLacksLineEnd(file);
}

void IniContent::CopyAll() const {
  if (inMemory)
    run::OutWrite(bytes);
  else
    StartWithOldBytes(file);
}

namespace {

// The INI file as the present command's call line names it.
std::string iniName;

// A group's state is held in memory while it is no larger than this.
std::uint64_t memoryStateAtMost = kGroupMemoryDefault;

// The batch group: its INI file (as named in token 1), the lock held for the
// whole group and, once a command of the group changed it, the working copy
// that holds the group's state: in memory, or in an unnamed work file once it
// outgrew memoryStateAtMost (and from then on).
struct Group {
  bool active = false;
  std::string ini;
  xDos::FileLock lock;
  bool writing = false;   // the output file writes the group's next state
  xDos::NewVersion backup;   // the backup's new version, once a line asked for it
};
Group group;

// Outside a group: the output is a new version of the INI file itself.
bool writingIniVersion = false;

// States written in turn: the next one goes into the room of the other slot
// while the text base reads the present one (every change of a group starts
// from the state its line loaded). The slots stay where they are, so a view
// of one holds until the text base is given another text; the last state
// outlives its group until then.
struct States {
  run::WorkCopy slot[2];
  int current = -1;   // the group's state, -1 while the group changed nothing

  int Spare() const { return current == 0 ? 1 : 0; }
  const run::WorkCopy* State() const { return group.active && current >= 0 ? &slot[current] : nullptr; }
};
States states;

}  // namespace

const std::string& IniName() { return iniName; }

IniContent CurrentIni() {
  if (const run::WorkCopy* state = states.State()) {
    if (state->OnDisk()) return {false, {}, state->file.ReadablePath()};
    return {true, state->bytes, {}};
  }
  return {false, {}, iniName};
}

void StartNewIniContent() {
  if (!group.active) {
    run::OutCreateVersion(iniName);
    writingIniVersion = true;
    return;
  }
  group.writing = true;
  // Once on disk, a group's state stays there; a file too large from the
  // start goes there right away.
  const run::WorkCopy* state = states.State();
  const bool onDisk = state != nullptr ? state->OnDisk()
                                       : xDos::FileSizeOf(group.ini) > static_cast<std::int64_t>(memoryStateAtMost);
  run::OutCreateWorkCopy(std::move(states.slot[states.Spare()]), memoryStateAtMost, onDisk);
}

void TakeNewGroupState() {
  writingIniVersion = false;
  if (!group.writing) return;
  group.writing = false;
  // The change lands in the working copy only: no replace of the INI file
  // until the group ends.
  const int next = states.Spare();
  states.slot[next] = run::OutTakeWorkCopy();
  states.current = next;
  // A state on disk needs no room in memory.
  if (states.slot[next].OnDisk()) states.slot[states.Spare()] = run::WorkCopy{};
}

void SetGroupMemoryLimit(std::uint64_t bytes) { memoryStateAtMost = bytes; }

void BeginGroup(const std::string& ini) {
  EndGroup();
  group.active = true;
  group.ini = ini;
  states.current = -1;   // what stays of the group before is read no more
  group.lock = LockForChange(ini);
  xLog::HoldRecords();
}

void EndGroup() {
  if (!group.active) return;
  // The one comparison of the group: a working copy that came back to the
  // file's bytes leaves the file alone, and makes no backup.
  bool changed = false;
  if (const run::WorkCopy* state = states.State()) {
    run::OutCreateVersion(group.ini);
    if (state->OnDisk())
      StartWithOldBytes(state->file.ReadablePath());
    else
      run::OutWrite(state->bytes);
    changed = run::OutChangesTarget();
    run::OutCommit();
  }
  // After the file: a failed replace must leave the backup before the group.
  if (changed && group.backup.IsOpen()) group.backup.Commit();
  AbandonGroup();   // the working copy has done its part
  xLog::WriteHeldRecords();
}

void AbandonGroup() {
  if (group.writing) run::OutAbandonWork();
  group.backup.Abandon();
  group.lock.Release();
  group.active = false;
  group.writing = false;
  group.ini.clear();
  // The text base may still read the last state.
  if (states.current >= 0) states.slot[states.Spare()] = run::WorkCopy{};
}

bool InGroup() { return group.active; }

bool WritingIniVersion() { return writingIniVersion; }

const std::string& GroupFile() { return group.ini; }

void BackUpInGroup(const std::string& backup, const xDos::ReplaceRules& rules) {
  if (group.backup.IsOpen()) return;
  // The group holds the file's lock: what stands on disk is the state before the group.
  xDos::InFile in(group.ini);
  group.backup.Open(backup, rules);
  group.backup.CopyFrom(in.Descriptor(), 0, in.Size(), in.Name());
}

void UseIniAsText(const std::string& ini) {
  iniName = ini;
  const IniContent content = CurrentIni();
  if (content.inMemory)
    xText::SetTextBytes(iniName, content.bytes);
  else
    xText::SetTextFile(content.file, content.file != iniName);
  // Outside a group no state is read any more.
  if (!group.active) {
    states.slot[0] = run::WorkCopy{};
    states.slot[1] = run::WorkCopy{};
    states.current = -1;
  }
}

}  // namespace engine
