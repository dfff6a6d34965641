// Other people's files and links in shared directories, and hostile values
// for the shell import: nothing that the run did not create is written,
// removed or followed, and no exported value can run as code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using namespace std::string_literals;
using e2e::TempDir;
using Env = std::map<std::string, std::string>;
namespace fs = std::filesystem;

const std::string kImport = QUENDAL_SOURCE_DIR "/scripts/quendal-env";
// RunAsNobody spells the same number out in its setpriv arguments, so the two must change
// together. If they differed, the INI file would belong to another user than the one running the
// program.
constexpr uid_t kNobody = 65534;

// Turns off the free-space check, so that the outcome does not depend on how full the test
// machine's disk is.
const Env kEnv = {{"NOSPACECHK", "TRUE"}};

// quendal run as the user nobody; root may write every file, nobody may not.
e2e::Result RunAsNobody(const TempDir& dir, const std::vector<std::string>& args, const Env& env = kEnv) {
  // Changing the user needs root. --clear-groups also drops the supplementary groups, which could
  // otherwise still give access to root's files. RunProgram takes the complete command line, so
  // the binary is named here.
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                   QUENDAL_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return e2e::RunProgram(dir, argv, env);
}

TEST(Foreign, FilesAtWorkFileNamesAreNeverTouched) {
  TempDir dir;
  fs::create_directory(dir.path() / "tmp");
  const std::vector<std::string> foreign = {"QUENDAL.TMP", "QUENDAL.NDX", "INI-AAAAAAAA.TMP", "INI-AAAAAAAA.NDX"};
  for (const auto& name : foreign) dir.write("tmp/" + name, "somebody's " + name);
  // The link points to a file that does not exist. Opening it for creation would make "victim", so
  // the final check catches a write that went through the link.
  ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("tmp/INI-BBBBBBBB.NDX").c_str()), 0);
  // Beyond 10,001 lines the index lives in a work file.
  std::string ini = "[A]\n";
  // The header and 12,000 keys exceed the limit, which forces the run to create an index file next
  // to the foreign ones.
  for (int i = 0; i < 12000; ++i) ini += "k" + std::to_string(i) + "=1\n";
  dir.write("APP.INI", ini);
  Env env = kEnv;
  env["TEMP"] = dir.file("tmp");
  // The commands run one after the other on the same APP.INI: ZE changes k5, then AA works on that
  // result. The k5 check after the loop thus also shows that the second run kept the first one's
  // change.
  for (const char* command : {"ZE", "AA"}) {
    SCOPED_TRACE(command);
    const e2e::Result r = std::string(command) == "ZE" ? e2e::Run(dir, {"APP.INI", "ZE", "[A]", "k5=?", "k5=2"}, env)
                                                       : e2e::Run(dir, {"APP.INI", "AA", "[B]"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  EXPECT_NE(dir.read("APP.INI").find("\nk5=2\n"), std::string::npos);
  for (const auto& name : foreign) EXPECT_EQ(dir.read("tmp/" + name), "somebody's " + name);
  std::vector<std::string> left;
  // The listing must equal the planted names exactly, so a work file left by either run fails the
  // test as surely as a removed foreign one. It is sorted because directory iteration has no
  // defined order.
  for (const auto& e : fs::directory_iterator(dir.path() / "tmp")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"INI-AAAAAAAA.NDX", "INI-AAAAAAAA.TMP", "INI-BBBBBBBB.NDX",
                                            "QUENDAL.NDX", "QUENDAL.TMP"}));
  EXPECT_FALSE(dir.exists("victim"));
}

// What a write-protected or foreign file at a name the run replaces gives.
TEST(Foreign, ProtectedBackupTargetAndBlockFileAreRefused) {
  // Every case names a file that the command would replace or extend. asNobody selects how it is
  // protected: by mode 0444, or by belonging to root while the program runs as another user.
  struct Case {
    const char* what;
    std::string protectedFile;
    std::vector<std::string> args;
    bool asNobody;
  } cases[] = {
      {"write-protected backup", "APP.BAK", {"APP.INI", "ZA", "[A]", "y=1", "/S"}, false},
      {"write-protected ZX target", "t.txt", {"APP.INI", "ZX", "[A]", "?", "@t.txt", "/\xC3\x9C"}, false},
      {"write-protected AX target", "t.txt", {"APP.INI", "AX", "[A]", "@t.txt", "/F"}, false},
      {"write-protected ZX target under /A", "t.txt", {"APP.INI", "ZX", "[A]", "?", "@t.txt", "/A"}, false},
      {"write-protected block file", "QUENDAL.ENV", {"APP.INI", "ZXE", "[A]", "?"}, false},
      {"somebody else's backup", "APP.BAK", {"APP.INI", "ZA", "[A]", "y=1", "/S"}, true},
      {"somebody else's target", "t.txt", {"APP.INI", "ZX", "[A]", "?", "@t.txt", "/\xC3\x9C"}, true},
      {"somebody else's block file", "QUENDAL.ENV", {"APP.INI", "ZXE", "[A]", "?"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string ini = "[A]\nx=1\n";
    dir.write("APP.INI", ini);
    // The zero byte in the middle makes the later comparison cover the bytes behind it as well,
    // and the s suffix is what keeps it in the string.
    dir.write(c.protectedFile, "keep\0me"s);
    // In a directory open to everybody, nobody could still rename or delete root's file, so
    // directory rights do not prevent the replacement. In the other branch, root could write a
    // 0444 file, so under root the refusal has to come from the program looking at the mode.
    if (c.asNobody) {
      // The directory and the INI file are nobody's; the other file stays root's, 0644.
      chmod(dir.path().c_str(), 0777);
      ASSERT_EQ(chown(dir.file("APP.INI").c_str(), kNobody, kNobody), 0);
    } else {
      chmod(dir.file(c.protectedFile).c_str(), 0444);
    }
    const e2e::Result r = c.asNobody ? RunAsNobody(dir, c.args) : e2e::Run(dir, c.args, kEnv);
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_NE(r.err.find("Laufzeitfehler 5"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read(c.protectedFile), "keep\0me"s);
    // The INI file is compared too: with /S a backup that cannot be made must stop the run before
    // the change to the INI file is written.
    EXPECT_EQ(dir.read("APP.INI"), ini);
  }
}

TEST(Foreign, LinkAtTheBackupNameIsReplacedNotWrittenThrough) {
  TempDir dir;
  dir.write("APP.INI", "[A]\nx=1\n");
  dir.write("victim", "not a backup");
  // The target is relative and resolves inside the test directory. Writing the backup through the
  // link would overwrite "victim"; instead the link gives way to a regular file holding the old
  // INI text.
  ASSERT_EQ(symlink("victim", dir.file("APP.BAK").c_str()), 0);
  const e2e::Result r = e2e::Run(dir, {"APP.INI", "ZA", "[A]", "y=1", "/S"}, kEnv);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(dir.read("victim"), "not a backup");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "APP.BAK"));
  EXPECT_EQ(dir.read("APP.BAK"), "[A]\nx=1\n");
}

// In a world-writable directory with the sticky bit, a link planted by
// somebody else is not followed for any file the run writes.
TEST(Foreign, LinksOfOthersInASharedDirectoryAreNotFollowed) {
  // Here link is both the name of the planted link and the key that singles out the log case
  // below.
  struct Case {
    const char* what;
    std::string link;
    std::vector<std::string> args;
  } cases[] = {
      {"INI file", "APP.INI", {"APP.INI", "ZA", "[A]", "y=1"}},
      {"export target", "t.txt", {"REAL.INI", "ZX", "[A]", "?", "@t.txt", "/\xC3\x9C"}},
      {"block file QUENDAL.ENV", "QUENDAL.ENV", {"REAL.INI", "ZXE", "[A]", "?"}},
      {"log QUENDAL.LOG", "QUENDAL.LOG", {"REAL.INI", "ZA", "[A]", "y=1", "/L"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir.path() / "shared");
    // chmod sets the exact mode, sticky bit included, whereas the mode of a newly created
    // directory is cut by the umask.
    chmod(dir.file("shared").c_str(), 01777);
    // The victim is a valid INI file with the section the commands use. A followed link would
    // therefore work and change it, rather than fail for some other reason.
    dir.write("victim", "[A]\nvictim=1\n");
    dir.write("shared/REAL.INI", "[A]\nx=1\n");
    const std::string link = dir.file("shared/" + c.link);
    ASSERT_EQ(symlink(dir.file("victim").c_str(), link.c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and give away "victim".
    // The owner is what separates these cases from the last one, where the link belongs to the
    // user running the test.
    ASSERT_EQ(lchown(link.c_str(), kNobody, kNobody), 0);
    std::vector<std::string> args = c.args;
    args[0] = "shared/" + args[0];
    for (auto& a : args)
      if (a == "@t.txt") a = "@shared/t.txt";
    Env env = kEnv;
    env["QUENDAL_ENV"] = dir.file("shared/QUENDAL.ENV");
    std::vector<std::string> run = args;
    // The last argument is a bare /L in this case. The full path is attached to it so that the log
    // is opened at the planted link.
    if (c.link == "QUENDAL.LOG") run.back() = "/L" + link;
    const e2e::Result r = e2e::Run(dir, run, env);
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_EQ(dir.read("victim"), "[A]\nvictim=1\n");
    EXPECT_TRUE(fs::is_symlink(link));
  }
  // The user's own link there is followed as anywhere else.
  TempDir dir;
  fs::create_directory(dir.path() / "shared");
  chmod(dir.file("shared").c_str(), 01777);
  dir.write("mine.ini", "[A]\nx=1\n");
  ASSERT_EQ(symlink(dir.file("mine.ini").c_str(), dir.file("shared/APP.INI").c_str()), 0);
  const e2e::Result r = e2e::Run(dir, {"shared/APP.INI", "ZA", "[A]", "y=1"}, kEnv);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The added line arrives in mine.ini, so the link was followed although the directory has the
  // same sticky, world-writable mode.
  EXPECT_EQ(dir.read("mine.ini"), "[A]\nx=1\ny=1\n");
}

TEST(Foreign, NonRegularIniFileIsRefusedAndTheRunGoesOn) {
  TempDir dir;
  // A blocking open of a FIFO for reading waits until a writer appears, and none does here. If the
  // file type were not checked first, the run could hang instead of failing.
  ASSERT_EQ(mkfifo(dir.file("fifo.ini").c_str(), 0644), 0);
  fs::create_directory(dir.path() / "dir.ini");
  dir.write("APP.INI", "[A]\nx=1\n");
  dir.write("job.txt", "fifo.ini ZA [A] y=1\ndir.ini ZA [A] y=1\n/dev/null ZA [A] y=1\nAPP.INI ZA [A] y=1\n");
  const e2e::Result r = e2e::Run(dir, {"/Bjob.txt"}, kEnv);
  for (const char* name : {"fifo.ini", "dir.ini", "/dev/null"})
    EXPECT_NE(r.out.find("Fehler: Datei: "s + name + " ist keine regul\xC3\xA4re Datei."), std::string::npos)
        << name << "\n" << r.out;
  EXPECT_EQ(dir.read("APP.INI"), "[A]\nx=1\ny=1\n");
  // The last job line succeeds, yet the code is 13: an earlier refusal in a control file stays
  // visible in the exit code.
  EXPECT_EQ(r.exitCode, 13) << r.out << r.err;
}

// ---- ZXE and the shell import ----

std::string Import(const TempDir& dir, const std::string& args, std::string* err = nullptr) {
  // The shell receives the script path as $0 and expands it in quotes, so its characters need no
  // escaping. args is pasted in unquoted and split into words, which is how "--prefix APP_"
  // becomes two arguments.
  const e2e::Result r =
      e2e::RunProgram(dir, {"/bin/sh", "-c", "\"$0\" " + args, kImport}, {{"QUENDAL_ENV", dir.file("QUENDAL.ENV")}});
  if (err != nullptr) *err = r.err;
  // Refused names are reported on standard error without failing the import, so a caller who needs
  // to know about them has to look at err.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

// Zero bytes separate the strings of the block. Stored as it stands, this one line would become
// two variables, APP=x and BASH_ENV=./evil.sh, the second of which never appeared as a line of its
// own.
TEST(ShellImport, LineWithAZeroByteIsNotExported) {
  TempDir dir;
  dir.write("APP.INI", "[A]\nAPP=x\0BASH_ENV=./evil.sh\nB=2\n"s);
  const e2e::Result r = e2e::Run(dir, {"APP.INI", "ZXE", "[A]", "?=?"}, kEnv);
  EXPECT_NE(r.out.find("Fehler: Zeile mit Nullbyte nicht exportiert: APP=x\\0..."), std::string::npos) << r.out;
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(dir.read("QUENDAL.ENV"), "B=2\0\0"s);
  EXPECT_EQ(Import(dir, ""), "export B='2'\n");
}

TEST(ShellImport, NamesThatRunCodeAreRefusedAndNamed) {
  const std::vector<std::string> refused = {
      "BASH_ENV", "ENV",       "PS1",        "PS2",        "PS3",           "PS4",        "PROMPT_COMMAND",
      "IFS",      "CDPATH",    "SHELLOPTS",  "BASHOPTS",   "GLOBIGNORE",    "BASH_XTRACEFD", "LD_PRELOAD",
      "LD_LIBRARY_PATH", "LD_AUDIT", "BASH_FUNC_ls%%"};
  TempDir dir;
  std::string block;
  // The block is written directly, without ZXE, so the import script has to refuse the names by
  // itself. Adding the character '\0' appends a real zero byte after each string.
  for (const auto& name : refused) block += name + "=touch " + dir.file("ran") + '\0';
  block += "SAFE=$(touch " + dir.file("ran") + ")"s + '\0' + '\0';
  dir.write("QUENDAL.ENV", block);
  std::string err;
  const std::string out = Import(dir, "", &err);
  EXPECT_EQ(out, "export SAFE='$(touch " + dir.file("ran") + ")'\n");
  for (const auto& name : refused) {
    // BASH_FUNC_ls%% is no sh name at all and is left out without a word.
    if (name.find('%') != std::string::npos) continue;
    EXPECT_NE(err.find("quendal-env: " + name + " refused\n"), std::string::npos) << name << "\n" << err;
  }
  // The import itself runs nothing, also in bash.
  const e2e::Result r = e2e::RunProgram(
      dir, {"/bin/bash", "-c", "eval \"$(\"$0\")\"; printf %s \"$SAFE\"", kImport}, {{"QUENDAL_ENV", dir.file("QUENDAL.ENV")}});
  // SAFE shows the other half of the rule: an allowed name may carry any shell text, since quoting
  // keeps it as plain characters.
  EXPECT_EQ(r.out, "$(touch " + dir.file("ran") + ")");
  EXPECT_FALSE(dir.exists("ran"));
}

TEST(ShellImport, PrefixPutsEveryNameBehindIt) {
  TempDir dir;
  dir.write("QUENDAL.ENV", "PATH=/evil\0PS4=x\0HOME=/h\0\0"s);
  std::string err;
  // The final name is what gets judged: PS4 is refused on its own but passes as APP_PS4. In the
  // other direction, the LD_ prefix turns PATH, PS4 and HOME into refused names, so nothing at all
  // is printed.
  EXPECT_EQ(Import(dir, "--prefix APP_", &err), "export APP_PATH='/evil'\nexport APP_PS4='x'\nexport APP_HOME='/h'\n");
  EXPECT_EQ(err, "");
  // A prefix cannot make a name harmful either.
  EXPECT_EQ(Import(dir, "--prefix LD_", &err), "");
  EXPECT_NE(err.find("quendal-env: LD_PATH refused"), std::string::npos) << err;
}

TEST(ShellImport, RoomForAValueDoesNotDependOnTheProgramsPath) {
  TempDir dir;
  // A copy of the program at a path of 200 characters.
  std::string deep = dir.path().string();
  while (deep.size() < 180) deep += "/" + std::string(20, 'd');
  fs::create_directories(deep);
  std::string program = deep + "/" + std::string(200 - deep.size() - 1, 'q');
  ASSERT_EQ(program.size(), 200u);
  fs::copy_file(QUENDAL_BINARY, program);
  // 64 bytes take a string of 2 + 58 + 1 bytes and the closing zero word.
  struct Case {
    int valueLength;
    bool stored;
  } cases[] = {{58, true}, {59, false}};
  for (const std::string& binary : {std::string(QUENDAL_BINARY), program}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(binary.size()) + "-character path, value of " + std::to_string(c.valueLength));
      fs::remove(dir.path() / "QUENDAL.ENV");
      dir.write("APP.INI", "[A]\nV=" + std::string(static_cast<std::size_t>(c.valueLength), 'v') + "\n");
      const e2e::Result r =
          e2e::RunProgram(dir, {binary, "APP.INI", "ZXE", "[A]", "V=?"}, {{"QUENDAL_ENVSIZE", "64"}, {"NOSPACECHK", "TRUE"}});
      // A value that does not fit is refused by the room test, never stored nor dropped silently.
      EXPECT_EQ(r.out.find("Fehler: Kein Platz") == std::string::npos, c.stored) << r.out;
      EXPECT_EQ(r.exitCode == 0, c.stored) << r.out;
      EXPECT_EQ(dir.exists("QUENDAL.ENV"), c.stored) << r.out << r.err;
    }
  }
}

}  // namespace
