// Line-by-line reading of the list and control files.
#include "driver/textlines.h"

namespace driver {

namespace {
constexpr char kCtrlZ = 26;
constexpr std::size_t kChunk = 64 * 1024;
}  // namespace

bool TextLines::Fill() {
  if (ended_) return false;
  buffer_.erase(0, pos_);
  pos_ = 0;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kChunk);
  const std::size_t got = file_.Read(buffer_.data() + had, kChunk);
  buffer_.resize(had + got);
  if (got == 0) ended_ = true;
  if (atStart_ && buffer_.size() >= 3) {
    // An editor's byte-order mark would otherwise stick to the first INI name.
    if (buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    atStart_ = false;
  }
  return got > 0;
}

bool TextLines::Next(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (pos_ == buffer_.size() && !Fill()) return any;
    const std::size_t stop = buffer_.find_first_of(std::string_view("\n\x1A", 2), pos_);
    const std::size_t end = stop == std::string::npos ? buffer_.size() : stop;
    // A read that brought only a byte-order mark has no line in it yet.
    any = any || end > pos_;
    line.append(buffer_, pos_, end - pos_);
    pos_ = end;
    if (stop == std::string::npos) continue;
    if (buffer_[stop] == kCtrlZ) {
      // Nothing after the end-of-file mark is read, not even a new Fill.
      ended_ = true;
      buffer_.clear();
      pos_ = 0;
      return !line.empty();
    }
    ++pos_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
}

}  // namespace driver
