// Large files go through the disk index: the edits land where they belong and
// every other byte stays, beyond 10,001 and beyond 65,535 lines; a command
// reads each byte of a large file once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

#include "e2e/harness.h"

namespace {

// Edits generated files of 10,001 to 70,000 lines and compares the whole result byte by byte with
// a string edited the same way in memory. The value length cycles with the line number, from "k7="
// to "k13=vvvvvv", so neighbouring lines differ in size as well as in name. A second test does the
// same with one very long line and with tabs.
std::string Body(int lines, const std::string& eol) {
  std::string s;
  for (int i = 1; i <= lines; ++i) s += "k" + std::to_string(i) + "=" + std::string(i % 7, 'v') + eol;
  return s;
}

TEST(LargeFiles, EditsAcrossTheDiskIndex) {
  for (int lines : {10001, 10002, 70000}) {
    for (const std::string eol : {"\r\n", "\n"}) {
      SCOPED_TRACE(std::to_string(lines) + (eol == "\n" ? " LF" : " CR LF"));
      e2e::TempDir dir;
      // [A] holds almost all lines; [B] and [C] stand behind line 65,535 for the larger file.
      const std::string a = "[A]" + eol + Body(lines - 6, eol);
      // The header, the lines - 6 body lines and these five add up to exactly the wanted count:
      // 9,995 + 6 = 10,001. The status line reports one more, for the empty rest after the final
      // line end.
      const std::string before = a + "[B]" + eol + "x=1" + eol + "y=2" + eol + "[C]" + eol + "z=3" + eol;
      dir.write("BIG.INI", before);

      auto r = e2e::Run(dir, {"BIG.INI", "ZE", "[B]", "y=?", "y=neu"}, {{"NOSPACECHK", "TRUE"}});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      std::string after = a + "[B]" + eol + "x=1" + eol + "y=neu" + eol + "[C]" + eol + "z=3" + eol;
      // The next command works on this result, so a mismatch ends the test here.
      ASSERT_EQ(dir.read("BIG.INI"), after);
      EXPECT_NE(r.out.find("Bearbeite Datei: BIG.INI mit " + std::to_string(lines + 1) + " Zeilen und 3 Abschnitten"),
                std::string::npos)
          << r.out;

      r = e2e::Run(dir, {"BIG.INI", "ZA", "[C]", "w=4"}, {{"NOSPACECHK", "TRUE"}});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      after += "w=4" + eol;
      ASSERT_EQ(dir.read("BIG.INI"), after);

      // A change deep inside the big section.
      r = e2e::Run(dir, {"BIG.INI", "ZL", "[A]", "k" + std::to_string(lines - 7) + "=?"}, {{"NOSPACECHK", "TRUE"}});
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::string gone = "k" + std::to_string(lines - 7) + "=" + std::string((lines - 7) % 7, 'v') + eol;
      std::string expected = after;
      expected.erase(expected.find(gone), gone.size());
      EXPECT_EQ(dir.read("BIG.INI"), expected);
      // No work file or index may remain beside the INI file.
      EXPECT_EQ(dir.list(), std::vector<std::string>{"BIG.INI"});
    }
  }
}

TEST(LargeFiles, LongLinesAndTabsStayByteIdentical) {
  e2e::TempDir dir;
  // The line has 100,005 characters before its line end and lies in front of the edited section,
  // so it has to be copied through unchanged.
  const std::string longLine = "long=" + std::string(100000, 'L') + "\r\n";
  const std::string before = "[A]\r\n" + longLine + "tab=\ta\tb\r\n[B]\r\nx=1\r\n";
  dir.write("W.INI", before);
  auto r = e2e::Run(dir, {"W.INI", "ZE", "[B]", "x=1", "x=" + std::string(200, 'N')});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir.read("W.INI"), "[A]\r\n" + longLine + "tab=\ta\tb\r\n[B]\r\nx=" + std::string(200, 'N') + "\r\n");
}

// Sections of 100 lines "keyNN=..." filled up to exactly `size` bytes, the
// last line cut short where the size falls.
std::string KeysOfSize(std::size_t size) {
  std::string s;
  for (int section = 0; s.size() < size; ++section) {
    s += "[S" + std::to_string(section) + "]\n";
    for (int k = 0; k < 100; ++k)
      s += "key" + std::to_string(k / 10) + std::to_string(k % 10) + "=v" + std::to_string(section) + "\n";
  }
  s.resize(size - 1);
  return s + "\n";
}

// What a run read through read and pread from descriptors of `name`, from
// an strace -f log of openat, close, lseek and the reads: the byte ranges,
// each as [offset, end). A descriptor opened with O_NOFOLLOW is the new
// version's comparison with the file it replaces, which reads up to the first
// difference of its own accord: its bytes are counted apart.
struct FileReads {
  std::vector<std::pair<long long, long long>> ranges;
  long long comparison = 0;
};
FileReads ReadsOf(const std::string& log, const std::string& name) {
  static const std::regex openLine(R"re(^\d+ +openat\([^,]*, "([^"]*)", ([^)]*)\) += (\d+)$)re");
  static const std::regex closeLine(R"re(^\d+ +close\((\d+)\))re");
  static const std::regex seekLine(R"re(^\d+ +lseek\((\d+), .*\) += (\d+)$)re");
  static const std::regex readLine(R"re(^\d+ +(read|readv)\((\d+), .*\) += (\d+)$)re");
  static const std::regex preadLine(R"re(^\d+ +(pread64|preadv)\((\d+), .*, (\d+)\) += (\d+)$)re");
  struct Open {
    bool comparison;
    long long position = 0;
  };
  std::map<int, Open> open;
  FileReads reads;
  const auto note = [&](Open& file, long long offset, long long length) {
    if (file.comparison)
      reads.comparison += length;
    else if (length > 0)
      reads.ranges.emplace_back(offset, offset + length);
  };
  std::istringstream lines(log);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, openLine)) {
      if (m[1] == name) open[std::stoi(m[3])] = {m[2].str().find("O_NOFOLLOW") != std::string::npos};
      continue;
    }
    if (std::regex_search(line, m, closeLine)) {
      open.erase(std::stoi(m[1]));
      continue;
    }
    const bool seek = std::regex_match(line, m, seekLine), read = !seek && std::regex_match(line, m, readLine);
    if (seek || read) {
      const auto file = open.find(std::stoi(m[seek ? 1 : 2]));
      if (file == open.end()) continue;
      if (seek) {
        file->second.position = std::stoll(m[2]);
      } else {
        note(file->second, file->second.position, std::stoll(m[3]));
        file->second.position += std::stoll(m[3]);
      }
    } else if (std::regex_match(line, m, preadLine)) {
      const auto file = open.find(std::stoi(m[2]));
      if (file != open.end()) note(file->second, std::stoll(m[3]), std::stoll(m[4]));
    }
  }
  std::sort(reads.ranges.begin(), reads.ranges.end());
  return reads;
}

TEST(LargeFiles, ACommandReadsEachByteOfTheFileOnce) {
  // Files beyond the read window, scanned through mapped pieces of 1 MiB: a
  // short last piece, whole pieces only, one byte beyond the window. The scan
  // maps, the walk over the lines reads, and no byte twice: ZL rewrites the
  // file and reads every byte; ZX exports from it and needs no read of the
  // first section's header, which the scan holds.
  if (const std::string why = e2e::StraceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  constexpr std::size_t kMiB = 1024 * 1024;
  for (const std::size_t size : {2 * kMiB + kMiB / 2 + 13, 2 * kMiB, kMiB + 1}) {
    const std::string before = KeysOfSize(size);
    std::string dropped, kept;  // the lines key#5=? and the others
    for (std::size_t at = 0; at < before.size();) {
      const std::size_t end = before.find('\n', at) + 1;
      const std::string line = before.substr(at, end - at);
      const bool hit = line.size() > 6 && line.starts_with("key") &&
                       std::isdigit(static_cast<unsigned char>(line[3])) && line.substr(4, 2) == "5=";
      (hit ? dropped : kept) += line;
      at = end;
    }
    for (const std::string command : {"ZL", "ZX"}) {
      SCOPED_TRACE(command + " on " + std::to_string(size) + " bytes");
      e2e::TempDir dir;
      dir.write("BIG.INI", before);
      std::vector<std::string> args = {"BIG.INI", command, "????", "key#5=?"};
      if (command == "ZX") args.push_back("@OUT.TXT");
      const e2e::Result r = e2e::RunTraced(
          dir, {"-o", dir.file("trace.txt"), "-e", "trace=openat,close,lseek,read,readv,pread64,preadv"}, args);
      ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
      EXPECT_EQ(dir.read("BIG.INI"), command == "ZL" ? kept : before);
      if (command == "ZX") {
        EXPECT_EQ(dir.read("OUT.TXT"), dropped);
      }
      const FileReads reads = ReadsOf(dir.read("trace.txt"), "BIG.INI");
      // The ranges follow one another without a gap or an overlap, up to the end.
      long long next = command == "ZL" ? 0 : static_cast<long long>(before.find('\n') + 1);
      for (const auto& [from, to] : reads.ranges) {
        EXPECT_EQ(from, next) << "a read of " << from << " to " << to << " after the bytes up to " << next;
        next = std::max(next, to);
      }
      EXPECT_EQ(next, static_cast<long long>(size));
      if (command == "ZX") {
        EXPECT_EQ(reads.comparison, 0) << "nothing is replaced";
      } else {
        // The first line differs: the comparison stops after its first small piece.
        EXPECT_LE(reads.comparison, 1024);
      }
    }
  }
}

}  // namespace
