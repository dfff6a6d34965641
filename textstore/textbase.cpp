// The text base: one scan of a text file records where every line starts,
// in a memory table or, for files beyond 10,001 lines, in an index file;
// lines are then read back by number through a window of the file. This
// file holds its settings and what the last build found; textscan.cpp the
// scan, lineindex.cpp the index, textread.cpp the reads.
#include "textstore/textbase.h"

#include "support/dos.h"
#include "support/xerror.h"
#include "textstore/textbase_state.h"

namespace xText {

TextBaseState state;
ReadState reading;
xDos::MappedFile mappedText;
IndexNameDrawer drawIndexName = nullptr;

void ResetTextBase() {
  CloseTextBase();
  RemoveIndexFile();
  mappedText.Unmap();
  state = TextBaseState{};
}

void SetIndexFile(const std::string& name) { state.indexName = name; }

void SetIndexNameDrawer(IndexNameDrawer draw) { drawIndexName = draw; }

void SetTextFile(const std::string& name, bool ownWorkFile) {
  state.textName = name;
  state.ownWorkFile = ownWorkFile;
  state.wholeFileInWindow = false;
  state.textInMemory = false;
  state.memoryText = {};
  mappedText.Unmap();
  if (!xDos::FileExists(name)) xError::XError(xError::kText, "Datei : " + name + " nicht gefunden.");
}

void SetTextBytes(const std::string& name, std::string_view bytes) {
  state.textName = name;
  state.ownWorkFile = false;
  state.wholeFileInWindow = false;
  state.textInMemory = true;
  state.memoryText = bytes;
  mappedText.Unmap();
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
