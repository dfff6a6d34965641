// Readers beside writers: a loop of exports runs while another loop keeps
// replacing the same 2 MB file. Each export must be a line of one version of
// the file, never a mix of two, and never miss a line every version holds.
#include <gtest/gtest.h>

#include <future>
#include <iostream>

#include "faults/faults.h"

namespace faults {
namespace {

std::string TwoMegabyteIni() {
  std::string ini = "[a]\r\n";
  for (int i = 0; ini.size() < (2u << 20); ++i) ini += "line" + std::to_string(i) + "=" + std::string(60, 'v') + "\r\n";
  // The exported line comes last, where a read of two versions goes wrong.
  ini += "[x]\r\nkey9=value9\r\n";
  return ini;
}

TEST(Readers, EveryExportBesideWritersIsALineOfOneVersion) {
  const int rounds = FullMode() ? 300 : 100;
  e2e::TempDir dir;
  dir.write("big.ini", TwoMegabyteIni());
  const e2e::TempDir temp;
  const Env env = {{"TEMP", temp.path().string()}, {"NOSPACECHK", "TRUE"}};
  auto writers = std::async(std::launch::async, [&] {
    int failed = 0;
    for (int i = 0; i < rounds; ++i)
      failed += e2e::Run(dir, {"big.ini", "ZA", "[a]", "pad" + std::to_string(i) + "=zzzz"}, env).exitCode != 0;
    return failed;
  });
  int wrong = 0, failedReads = 0;
  std::string firstWrong;
  for (int i = 0; i < rounds; ++i) {
    const e2e::Result r = e2e::Run(dir, {"big.ini", "ZX", "[x]", "key9=?", "@-"}, env);
    failedReads += r.exitCode != 0;
    if (r.out != "key9=value9\n") {
      if (wrong++ == 0) firstWrong = r.out.substr(0, 80) + " / " + r.err.substr(0, 200);
    }
  }
  const int failedWrites = writers.get();
  std::cout << rounds << " exports beside " << rounds << " replacements: wrong exports " << wrong << ", failed exports "
            << failedReads << ", failed replacements " << failedWrites << std::endl;
  EXPECT_EQ(wrong, 0) << "first: " << firstWrong;
  EXPECT_EQ(failedReads, 0);
  EXPECT_EQ(failedWrites, 0);
  // No replacement lost another's line.
  const std::string after = dir.read("big.ini");
  for (int i = 0; i < rounds; ++i)
    EXPECT_NE(after.find("pad" + std::to_string(i) + "=zzzz\r\n"), std::string::npos) << i;
}

}  // namespace
}  // namespace faults
