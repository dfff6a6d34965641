// The text base: one scan of a text file records where every line starts,
// in a memory table or, for files beyond 10,001 lines, in an index file;
// lines are then read back by number through a window of the file. This
// file holds its settings and what the last build found; textscan.cpp the
// scan, lineindex.cpp the index, textread.cpp the reads.
#include "textstore/textbase.h"

#include <string>

#include "support/dos.h"
#include "support/xerror.h"
#include "textstore/textbase_state.h"

namespace xText {

TextBaseState state;
TextSource& source = *new TextSource;
ReadState reading;
IndexNameDrawer drawIndexName = nullptr;

void OpenSource() {
  CloseSource();
  for (int attempt = 0;; ++attempt) {
    source.file.Open(state.textName);
    if (state.ownWorkFile) return;   // nobody else changes a work file of this run
    source.lock.AcquireShared(source.file.Descriptor(), state.textName);
    // A writer may have put a new version at the name while this run waited.
    if (attempt >= 100 || xDos::IsSameFile("/proc/self/fd/" + std::to_string(source.file.Descriptor()), state.textName))
      return;
    CloseSource();
  }
}

void CloseSource() {
  source.lock.Release();
  source.file.Close();
}

void ResetTextBase() {
  CloseTextBase();
  CloseSource();
  RemoveIndexFile();
  state = TextBaseState{};
}

void SetIndexFile(const std::string& name) { state.indexName = name; }

void SetIndexNameDrawer(IndexNameDrawer draw) { drawIndexName = draw; }

void SetTextFile(const std::string& name, bool ownWorkFile) {
  CloseSource();
  state.textName = name;
  state.ownWorkFile = ownWorkFile;
  state.wholeFileInWindow = false;
  state.textInMemory = false;
  state.memoryText = {};
  if (!xDos::FileExists(name)) xError::XError(xError::kText, "Datei : " + name + " nicht gefunden.");
}

void SetTextBytes(const std::string& name, std::string_view bytes) {
  CloseSource();
  state.textName = name;
  state.ownWorkFile = false;
  state.wholeFileInWindow = false;
  state.textInMemory = true;
  state.memoryText = bytes;
}

bool TextInMemory() { return state.textInMemory; }

void SetMemoryIndex(bool memory) { state.memoryMode = memory; }

void SetIndexRecordSpanForTests(std::int64_t span) { state.recordSpan = span; }

void SetWindowSizeForTests(std::size_t size) { state.windowSize = size; }

bool UsesDiskIndex() { return !state.memoryMode; }

std::int32_t LineCount() { return state.lineCount; }

bool HoldsCtrlZ() { return state.hasCtrlZ; }

const std::string& FileLineEnd() { return state.lineEnd; }

const std::string& ByteOrderMark() { return state.byteOrderMark; }

}  // namespace xText
