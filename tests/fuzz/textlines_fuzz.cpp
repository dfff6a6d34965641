// The control and list line reader against a plain model of its rules, on
// any bytes, also where they straddle the reader's 64 KiB reads.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/textlines.h"
#include "world.h"

namespace {

// Ctrl-Z ends the file, a leading byte-order mark belongs to no line, LF and
// CR LF end a line, and an empty rest after the last line end is no line.
std::vector<std::string> ModelLines(std::string bytes) {
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  bytes = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = bytes.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::string line = bytes.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzworld::Reset();
  fuzzworld::Input in(data, size);
  // Seldom, as it is slow: the rest of the input goes on a few bytes before
  // the end of the first read, in one long line or behind short ones.
  const std::uint8_t choice = in.Byte() & 7;
  std::string bytes;
  if (choice >= 6) {
    bytes = std::string(64 * 1024 - in.Byte(), 'x');
    if (choice == 6)
      for (std::size_t i = 99; i < bytes.size(); i += 100) bytes[i] = '\n';
  }
  bytes += in.Rest();
  const std::string list = fuzzworld::PathOf("LIST.TXT");
  fuzzworld::WriteFile(list, bytes);

  std::vector<std::string> lines;
  driver::TextLines reader(list);
  for (std::string line; reader.Next(line);) lines.push_back(line);
  std::string line = "left over";
  FUZZ_CHECK(!reader.Next(line) && line.empty());
  FUZZ_CHECK(lines == ModelLines(bytes));
  return 0;
}
