// Targets that are no regular file: a FIFO, a directory or a device at the
// name an AX or ZX target or a /S backup is to take. Each is refused with
// run-time error 5 before anything is written, and the node stays the node it
// was: same inode, same kind, a directory still empty.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::TempDir;
using Lines = std::vector<std::string>;

const std::string kIni = "[A]\nx=1\n";

enum class Node { kFifo, kDirectory, kDevice, kLinkToDevice };

const char* NameOf(Node node) {
  switch (node) {
    case Node::kFifo:
      return "a FIFO";
    case Node::kDirectory:
      return "a directory";
    case Node::kDevice:
      return "a device";
    case Node::kLinkToDevice:
      return "a link to a device";
  }
  return "";
}

// The device is a null device of the test's own, never the host's: a run
// that wrongly replaced it replaces a node in the test directory only.
bool Make(const TempDir& dir, Node node, const std::string& name) {
  const std::string path = dir.file(name);
  switch (node) {
    case Node::kFifo:
      return mkfifo(path.c_str(), 0644) == 0;
    case Node::kDirectory:
      return mkdir(path.c_str(), 0755) == 0;
    case Node::kDevice:
      return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    case Node::kLinkToDevice:
      return mknod(dir.file("nulldev").c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0 &&
             symlink("nulldev", path.c_str()) == 0;
  }
  return false;
}

struct Call {
  std::vector<std::string> args;  // after TEST.INI; "@T" names the target
  std::string target;             // the node's name
  bool onlyStatus = true;         // no line shown after the status line
};

const Call kCalls[] = {
    {{"AX", "[A]", "@T", "/\xC3\x9C"}, "T"},
    {{"AX", "[A]", "@T", "/A"}, "T"},
    {{"ZX", "[A]", "x=?", "@T", "/\xC3\x9C"}, "T"},
    {{"ZX", "[A]", "x=?", "@T", "/A"}, "T"},
    // The backup's notice is shown when the backup is asked for, before
    // the new version lands and the backup is written.
    {{"ZA", "[A]", "y=1", "/S"}, "TEST.BAK", false},
};

struct stat LstatOf(const TempDir& dir, const std::string& name) {
  struct stat st {};
  EXPECT_EQ(lstat(dir.file(name).c_str(), &st), 0) << name;
  return st;
}

void ExpectRefused(Node node) {
  for (const Call& call : kCalls) {
    // A backup is never written through a link: a link at its name is
    // replaced by the backup itself, which the foreign-file tests show.
    if (node == Node::kLinkToDevice && call.target == "TEST.BAK") continue;
    std::string what = NameOf(node);
    for (const auto& a : call.args) what += " " + a;
    SCOPED_TRACE(what);
    TempDir dir;
    dir.write("TEST.INI", kIni);
    if (!Make(dir, node, call.target)) GTEST_SKIP() << "cannot make " << NameOf(node) << " here";
    // The node the run meets: a link's own target.
    const std::string met = node == Node::kLinkToDevice ? "nulldev" : call.target;
    const struct stat before = LstatOf(dir, met);
    const Lines entries = dir.list();

    // A FIFO opened for reading would wait for ever: the timeout turns that
    // into a failure.
    std::vector<std::string> argv = {"/usr/bin/timeout", "30", e2e::Binary(), "TEST.INI"};
    argv.insert(argv.end(), call.args.begin(), call.args.end());
    const e2e::Result r = e2e::RunProgram(dir, argv);

    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_EQ(r.err, "Laufzeitfehler 5 bei create: " + met + "\n");
    const Lines shown = e2e::Lines(r.out);
    ASSERT_FALSE(shown.empty()) << r.out;
    EXPECT_EQ(shown.front(), e2e::Status(3, 1));
    if (call.onlyStatus) {
      EXPECT_EQ(shown.size(), 1u) << r.out;
    }
    EXPECT_EQ(dir.read("TEST.INI"), kIni);
    EXPECT_EQ(dir.list(), entries) << "nothing added, nothing taken away";
    const struct stat after = LstatOf(dir, met);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    if (node == Node::kDirectory) {
      EXPECT_TRUE(std::filesystem::is_empty(dir.file(met)));
    }
  }
}

TEST(TargetNodes, FifoIsRefusedAndStays) { ExpectRefused(Node::kFifo); }
TEST(TargetNodes, DirectoryIsRefusedAndStaysEmpty) { ExpectRefused(Node::kDirectory); }
TEST(TargetNodes, DeviceIsRefusedAndStays) { ExpectRefused(Node::kDevice); }
TEST(TargetNodes, LinkToADeviceIsRefusedAtTheDevice) { ExpectRefused(Node::kLinkToDevice); }

}  // namespace
