// The line index a build writes: line starts in the memory table or, beyond
// 10,001 lines, as 32-bit records of an index file written block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/dos.h"
#include "textstore/textbase_state.h"

namespace xText {

// Collects line starts during a build, in the memory table or as index
// records written block by block. A record holds the low 32 bits of its
// offset; the records at which the offsets pass each 4 GiB are kept in
// memory (none for most files), which gives back the high bits.
struct IndexWriter {
  bool onDisk = false;
  xDos::OutFile file;
  std::vector<std::uint32_t> pending;   // disk: kWriteBlock records, `used` of them filled
  std::size_t used = 0;
  std::int64_t records = 0;             // on disk and pending
  std::int64_t nextWrap = 0;

  void CreateFile();

  // Room for n more records at the end of the pending ones; Took says how
  // many were filled. Their offsets stay below nextWrap.
  std::uint32_t* Room(std::size_t n) {
    if (used + n > pending.size()) Flush();
    return pending.data() + used;
  }
  void Took(std::size_t n) {
    used += n;
    records += static_cast<std::int64_t>(n);
  }

  void Put(const std::int64_t* values, std::size_t n);
  // Line starts in file order; lineEnds says they follow line ends, and a
  // line end recorded into the last table entry means the file has more
  // lines than memory holds.
  void Add(const std::int64_t* values, std::size_t n, bool lineEnds);
  void Add(std::int64_t value) { Add(&value, 1, false); }
  void Flush();
  void Finish();
};

}  // namespace xText
