// Loading an INI document from any bytes: the line index (in memory or on
// disk, also across its read window) must give the file back, and the
// section table must be ordered and cover the lines from the first header on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/inidoc.h"
#include "run/runstate.h"
#include "support/strings.h"
#include "textstore/textbase.h"
#include "world.h"

namespace {

const std::string kBom = "\xEF\xBB\xBF";

// The raw lines joined: the file without its byte-order mark and Ctrl-Z bytes.
std::string Expected(std::string bytes) {
  if (bytes.compare(0, 3, kBom) == 0) bytes.erase(0, 3);
  std::erase(bytes, '\x1A');
  return bytes;
}

// Lines of 1000 bytes that are no header in either mode; the last one has no
// line end, so the input goes on in it.
std::string Filler(std::size_t size) {
  std::string filler;
  filler.reserve(size + 1000);
  while (filler.size() < size) filler += ' ' + std::string(998, 'x') + '\n';
  filler.resize(size);
  return filler;
}

void CheckLines(const std::string& bytes) {
  const std::int32_t count = xText::LineCount();
  const bool ctrlZ = bytes.find('\x1A') != std::string::npos;
  std::string joined;
  for (std::int32_t n = 1; n <= count; ++n) {
    const std::string raw = xText::ReadRawLine(n);
    const std::string line = xText::ReadLine(n);
    const bool last = n == count;
    // Every line but the last ends with its line end; ReadLine leaves it off.
    FUZZ_CHECK(last || (!raw.empty() && raw.back() == '\n'));
    FUZZ_CHECK(raw.find('\n') == std::string::npos || raw.find('\n') == raw.size() - 1);
    // The line end is taken off before the Ctrl-Z bytes are dropped, so with
    // a Ctrl-Z between CR and LF only the LF goes.
    const std::size_t end = raw.ends_with("\r\n") ? 2 : raw.ends_with("\n") ? 1 : 0;
    if (ctrlZ)
      FUZZ_CHECK(raw.starts_with(line) && raw.size() - line.size() <= end && raw.size() - line.size() >= (end > 0));
    else
      FUZZ_CHECK(line == raw.substr(0, raw.size() - end));
    joined += raw;
  }
  FUZZ_CHECK(joined == Expected(bytes));
  FUZZ_CHECK(xText::ReadLine(0).empty() && xText::ReadLine(count + 1).empty());
  FUZZ_CHECK(xText::ByteOrderMark() == (bytes.compare(0, 3, kBom) == 0 ? kBom : ""));
}

void CheckSections(std::int32_t lines, bool netCfg) {
  const engine::SectionTable& index = engine::SectionIndex;
  FUZZ_CHECK(index.Count >= 0 && index.Entries.size() == static_cast<std::size_t>(index.Count) + 1);
  for (int i = 1; i <= index.Count; ++i) {
    const engine::SectionEntry& e = index.Entries[static_cast<std::size_t>(i)];
    FUZZ_CHECK(e.FirstLine >= 1 && e.FirstLine <= e.LastLine && e.LastLine <= std::max(lines, 1));
    FUZZ_CHECK(e.Name.size() <= engine::kSectionNameMax);
    const std::string header = xConvert::TrimBoth(xText::ReadLine(e.FirstLine));
    FUZZ_CHECK(netCfg || header.starts_with('['));
    if (i > 1) FUZZ_CHECK(e.FirstLine == index.Entries[static_cast<std::size_t>(i - 1)].LastLine + 1);
  }
  if (index.Count > 0)
    FUZZ_CHECK(index.Entries[static_cast<std::size_t>(index.Count)].LastLine == lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzworld::Reset();
  fuzzworld::Input in(data, size);
  const std::uint8_t choice = in.Byte();
  run::Options.netCfgMode = choice & 1;
  xText::SetMemoryIndex(!(choice & 2));
  // Seldom, as it is slow: the file goes on a few bytes before the end of the
  // read window or of a scan block, behind lines of filler.
  const int stretch = choice >> 2 & 7;
  const std::size_t filler = stretch == 7 ? 64 * 1024 - in.Byte() : stretch == 6 ? 256 * 1024 - in.Byte() : 0;
  const std::string section = in.Field();
  const std::string bytes = Filler(filler) + in.Rest();
  const std::string ini = fuzzworld::PathOf("FUZZ.INI");
  fuzzworld::WriteFile(ini, bytes);

  for (auto& t : run::Tokens) t.clear();
  run::Tokens[1] = ini;
  run::Tokens[2] = "ZL";
  run::Tokens[3] = section;
  engine::LoadIniDocument();
  FUZZ_CHECK(!xText::IsOpen());

  xText::OpenTextBase();
  CheckLines(bytes);
  if (engine::WholeFileMode())
    FUZZ_CHECK(engine::SectionIndex.Count == 1);
  else
    CheckSections(xText::LineCount(), run::Options.netCfgMode);
  xText::CloseTextBase();

  const engine::SectionFound found = engine::FindSection(section);
  const engine::MatchTable& matches = engine::MatchList;
  FUZZ_CHECK(found.found == (matches.MatchCount > 0));
  FUZZ_CHECK(matches.MatchCount <= engine::SectionIndex.Count);
  for (int k = 1; k <= matches.MatchCount; ++k) {
    const int s = matches.Entries[static_cast<std::size_t>(k)];
    FUZZ_CHECK(s >= 1 && s <= engine::SectionIndex.Count && engine::IsMatched(s));
    if (k > 1) FUZZ_CHECK(s > matches.Entries[static_cast<std::size_t>(k - 1)]);
  }
  if (found.found) FUZZ_CHECK(found.first == matches.Entries[1]);
  return 0;
}
