// Times the viewer's search on a large file: a hit near the end, found from
// the first line, and a miss, which reads every line once. Usage:
// search_bench FILE (make one with make_ini); prints milliseconds per search.
#include <chrono>
#include <cstdio>
#include <string>

#include "textstore/textbase.h"
#include "ui/viewer.h"

namespace {

double Millis(const std::string& text, std::int32_t& hit) {
  const auto start = std::chrono::steady_clock::now();
  hit = xView::FindLine(text, 1, 1, xText::LineCount());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: search_bench FILE\n");
    return 2;
  }
  const std::string file = argv[1];
  xText::SetMemoryIndex(false);
  xText::SetIndexFile(file + ".idx");
  xText::SetTextFile(file);
  const auto start = std::chrono::steady_clock::now();
  xText::BuildTextIndex();
  xText::OpenTextBase();
  const double index = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const std::int32_t lines = xText::LineCount();
  // The last section's header is near the end; no line holds the miss.
  std::int32_t hit = 0;
  double best = 1e9;
  for (int run = 0; run < 3; ++run) best = std::min(best, Millis("[SECTION 10000]", hit));
  std::int32_t none = 0;
  double miss = 1e9;
  for (int run = 0; run < 3; ++run) miss = std::min(miss, Millis("gibt es nicht", none));
  std::printf("lines %d  index %.0f ms  hit at %d: %.0f ms  miss (%d): %.0f ms\n", lines, index, hit, best, none, miss);
  xText::CloseTextBase();
  xText::ReleaseTextIndex();
  std::remove((file + ".idx").c_str());
  return 0;
}
