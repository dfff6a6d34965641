// The files a run changes. In a dry run (/N) the new state of each file is
// kept here instead of being written, as a draft: in memory up to a bound,
// beyond it in an unnamed work file, and every later read of the run reads
// the draft in place of the file. With /DIFF the state of each file before
// the run and after it is kept, so the run can end with one diff per file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/unidiff.h"

namespace platform {

struct ChangeModes {
  bool dryRun = false;
  bool recordChanges = false;
  // A draft larger than this moves from memory into an unnamed file in
  // workDirectory.
  std::uint64_t memoryBound = 32 * 1024 * 1024;
  std::string workDirectory = ".";
};

// Sets the modes for the run; drops every draft and record of a run before.
void SetChangeModes(const ChangeModes& modes);
bool DryRun();
bool RecordingChanges();

// A dry run's draft of the file at a host path: an open descriptor owned here,
// -1 when the run has not changed the file.
int DraftOf(const std::string& path);
std::uint64_t DraftSize(int draft);
// Opens the file behind a descriptor (a draft, a new version) again for
// reading, with an offset of its own.
int ReopenForReading(int fd);

// For a new version of a dry run: a file in memory, and the move of one that
// outgrew the bound into the work directory (the old descriptor is closed).
int NewDraftFile();
int MoveDraftToDisk(int draft, std::uint64_t size);
std::uint64_t DraftMemoryBound();

// A new version that differs from the file replaces it (or, in a dry run,
// becomes its draft). NoteChange is called before: at the first change of
// the file in this run `oldFd` (-1 when there was no file) is kept as its
// state before the run, copied first when the replace will write over it.
// NoteNewState takes the state after: `fd` is owned from then on. Files not
// `shown` (backups) get no diff.
void NoteChange(const std::string& path, const std::string& givenName, int oldFd, bool oldWillBeOverwritten,
                bool shown);
void NoteNewState(const std::string& path, int fd);

// One diff per changed file, in the order of their first change; a file
// whose bytes are back as they were gives none.
void WriteChangesAsDiff(const DiffSink& out);

}  // namespace platform
