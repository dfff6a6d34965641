// The fault tests' table of commands and fixtures.
#include "faults/table.h"

#include <sstream>

namespace faults {

const char* const kControlName = "ctl.txt";
const char* const kOneFileControl = "control file, one INI file";

namespace {

std::string IniFile(Size size) {
  std::string ini = "[a]\r\nk1=1\r\nk2=2\r\n\r\n[b]\r\ny=3\r\n";
  switch (size) {
    case Size::kSmall:
      break;
    case Size::kMegabyte:  // fewer lines than the line index is made for
      for (int i = 0; i < 4000; ++i) ini += "p" + std::to_string(i) + "=" + std::string(240, 'x') + "\r\n";
      break;
    case Size::kMegabyteManyLines:
      for (int i = 0; i < 25000; ++i) ini += "p" + std::to_string(i) + "=" + std::string(32, 'x') + "\r\n";
      break;
    case Size::kTwentyMiB:
      ini.reserve(21 << 20);
      for (int i = 0; ini.size() < (20u << 20); ++i)
        ini += "p" + std::to_string(i) + "=" + std::string(90, 'x') + "\r\n";
      break;
  }
  ini += "\r\n\r\n[c]\r\nc1=1\r\n[env]\r\nNAME=wert\r\n";
  return ini;
}

// Large fixtures are written once and copied into each run's directory.
std::string IniFixture(Size size) {
  if (size != Size::kTwentyMiB) return IniFile(size);
  static const e2e::TempDir master;
  static const std::string marker = [] {
    master.write("a.ini", IniFile(Size::kTwentyMiB));
    return kCopyOf + master.file("a.ini");
  }();
  return marker;
}

}  // namespace

const char* SizeName(Size size) {
  switch (size) {
    case Size::kSmall:
      return "small";
    case Size::kMegabyte:
      return "1 MB";
    case Size::kMegabyteManyLines:
      return "1 MB of 25,000 lines";
    case Size::kTwentyMiB:
      return "20 MiB";
  }
  return "";
}

const std::vector<Command>& Commands() {
  static const std::vector<Command> table = {
      {"ZE", {"a.ini", "ZE", "[a]", "k1=?", "k1=neu"}, {}},
      {"ZA", {"a.ini", "ZA", "[b]", "z=9"}, {}},
      {"AA", {"a.ini", "AA", "[neu]"}, {}},
      {"AK", {"a.ini", "AK", "[a]", "[a2]"}, {}},
      {"AB", {"a.ini", "AB", "[b]", "@block.txt"}, {}},
      {"BA", {"a.ini", "BA", "@block.txt"}, {}},
      {"AL", {"a.ini", "AL", "[c]"}, {}},
      {"ZX", {"a.ini", "ZX", "[a]", "k?=?", "@export.txt"}, {}},
      {"ZXE", {"a.ini", "ZXE", "[env]", "NAME=?"}, {}},
      {"XX", {"a.ini", "XX"}, {}},
      {kOneFileControl, {}, {"a.ini ZA [a] z=9", "a.ini ZE [a] k1=? k1=5", "a.ini ZL [b] y=?"}},
      {"control file, two INI files", {}, {"a.ini ZA [a] z=9", "b.ini ZE [x] k=? k=5", "a.ini ZL [b] y=?"}},
  };
  return table;
}

std::string ControlFile(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

Variant MakeVariant(const Command& c, const std::string& options, bool tempUnset, Size size, bool inPlace) {
  Variant v;
  v.label = c.name + (options.empty() ? "" : " " + options) + (tempUnset ? ", TEMP unset" : "") + ", " +
            SizeName(size) + (inPlace ? ", in place" : "");
  v.fixture = {{"a.ini", IniFixture(size)},
               {"b.ini", "[x]\r\nk=1\r\n"},
               {"block.txt", "neu1=1\r\nneu2=2\r\n"},
               {"a.BAK", "previous backup\r\n"},
               {"QUENDAL.LOG", "01-01-2027 00:00:00 Logfile erstellt\n"},
               {"TEMP/", ""}};
  v.controlLines = c.controlLines;
  v.words = c.words;
  if (!c.controlLines.empty()) {
    v.fixture[kControlName] = ControlFile(c.controlLines);
    v.words = {std::string("/B") + kControlName};
  }
  std::istringstream opts(options);
  for (std::string o; opts >> o;) v.words.push_back(o);
  v.log = options.find("/L") != std::string::npos;
  if (!tempUnset) v.env["TEMP"] = "{dir}/TEMP";
  v.env["QUENDAL_ENV"] = "env.blk";
  v.inPlace = inPlace;
  return v;
}

bool IsGroupRow(const Variant& v) { return v.label.rfind(std::string(kOneFileControl) + " /S", 0) == 0; }

std::vector<Files> PartialFixtures(const Variant& v) {
  std::vector<Files> fixtures;
  const std::size_t n = v.controlLines.size();
  for (unsigned mask = 0; n > 0 && mask + 1 < (1u << n); ++mask) {
    std::vector<std::string> chosen;
    for (std::size_t i = 0; i < n; ++i)
      if (mask & (1u << i)) chosen.push_back(v.controlLines[i]);
    Files fixture = v.fixture;
    fixture[kControlName] = ControlFile(chosen);
    fixtures.push_back(fixture);
  }
  return fixtures;
}

Allowed AllowedStates(const Variant& v, const Files& full, const std::vector<Files>& partial,
                      bool groupBackupOfRealState) {
  std::vector<const Files*> states = {&full};
  for (const Files& p : partial) states.push_back(&p);
  Allowed a;
  for (const auto& [name, bytes] : v.fixture) a.contents[name].insert(FixtureDigest(bytes));
  for (const Files* s : states)
    for (const auto& [name, bytes] : *s) a.contents[name];
  for (auto& [name, contents] : a.contents) {
    if (name == kControlName) continue;  // read, never written
    if (v.fixture.count(name) == 0) contents.insert(DigestOf(kAbsent));
    for (const Files* s : states) {
      const auto it = s->find(name);
      contents.insert(DigestOf(it == s->end() ? std::string(kAbsent) : it->second));
    }
  }
  for (const auto& [name, bytes] : full) a.made[name] = DigestOf(bytes);
  if (groupBackupOfRealState && IsGroupRow(v)) {
    a.contents["a.BAK"] = {FixtureDigest(v.fixture.at("a.BAK")), FixtureDigest(v.fixture.at("a.ini"))};
    a.made["a.BAK"] = FixtureDigest(v.fixture.at("a.ini"));
  }
  if (v.log) {
    a.logName = "QUENDAL.LOG";
    a.logBefore = v.fixture.at("QUENDAL.LOG");
    a.contents.erase(a.logName);
    a.made.erase(a.logName);
  }
  return a;
}

}  // namespace faults
