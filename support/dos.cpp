// The DOS services on top of the host layer.
#include "support/dos.h"

#include "support/strings.h"

namespace xDos {

namespace {

// While empty, DateTimeNow asks the host for the time.
std::optional<platform::LocalTime> fixedClock;
// Set at program start too, so ElapsedSeconds has a base even before StartTimer is called.
double timerStart = platform::MonotonicSeconds();

}  // namespace

void InitDos() {
  platform::RaiseFileLimit(255);
  platform::IgnoreBrokenPipe();
}

bool FileExists(std::string_view name) { return platform::PathExists(name); }

bool DirExists(std::string_view path) {
  // A root keeps its separator: "\" or "/" alone, or a drive with ":\".
  const std::size_t minLength = path.find(':') != std::string_view::npos ? 3 : 1;
  // The size test comes first, so back() is never called on an empty path. "C:\" has just the
  // minimum of 3 characters and stays whole, while "C:\tmp\" loses its last one. Only one
  // separator is removed.
  if (path.size() > minLength && (path.back() == '\\' || path.back() == '/'))
    path.remove_suffix(1);
  return !path.empty() && platform::IsDirectory(path);
}

std::uint16_t FileAttributes(std::string_view name) { return platform::Attributes(name); }

std::int64_t FileSizeOf(std::string_view name) { return platform::FileSize(name); }

bool IsRegularFile(std::string_view name) { return platform::IsRegularFile(name); }

void DeleteFile(std::string_view name) { platform::RemoveFile(name); }

// The source is opened before the new version of target is begun, and Commit comes last, once all
// bytes are copied and the source is closed.
void CopyFile(std::string_view source, std::string_view target, const ReplaceRules& rules) {
  InFile in(source);
  NewVersion copy;
  copy.Open(target, rules);
  copy.CopyFrom(in.Descriptor(), 0, in.Size(), in.Name());
  in.Close();
  copy.Commit();
}

void CopyBytes(std::string_view bytes, std::string_view target, const ReplaceRules& rules) {
  NewVersion copy;
  copy.Open(target, rules);
  copy.Write(bytes);
  copy.Commit();
}

std::int32_t DiskFreeBytes(char /*drive*/) {
  return static_cast<std::int32_t>(platform::FreeBytesHere());
}

std::string RandomName(int n) {
  std::string name = platform::RandomName(n);
  if (n == 12) name[8] = '.';
  return name;
}

DateTime DateTimeFrom(const platform::LocalTime& t) {
  DateTime d{};
  d.hour = static_cast<std::uint16_t>(t.hour);
  d.minute = static_cast<std::uint16_t>(t.minute);
  d.second = static_cast<std::uint16_t>(t.second);
  d.hundredths = static_cast<std::uint16_t>(t.hundredths);
  d.day = static_cast<std::uint16_t>(t.day);
  d.month = static_cast<std::uint16_t>(t.month);
  d.year = static_cast<std::uint16_t>(t.year);
  d.weekday = static_cast<std::uint16_t>(t.weekday);
  d.dateText = xConvert::ZeroPad2(d.day) + "." + xConvert::ZeroPad2(d.month) + "." + xConvert::LongToStr(d.year, 4);
  d.timeText = xConvert::ZeroPad2(d.hour) + ":" + xConvert::ZeroPad2(d.minute) + ":" + xConvert::ZeroPad2(d.second);
  d.timeOfDay = d.hundredths + 100.0 * d.second + 6000.0 * d.minute + 360000.0 * d.hour;
  return d;
}

// Each call takes a new reading unless a clock is pinned.
DateTime DateTimeNow() { return DateTimeFrom(fixedClock ? *fixedClock : platform::Now()); }

// Takes the dotted date and swaps its separators, so DD.MM.YYYY becomes DD-MM-YYYY.
std::string LogDateText() {
  std::string text = DateTimeNow().dateText;
  for (char& c : text)
    if (c == '.') c = '-';
  return text;
}

std::string LogTimeText() { return DateTimeNow().timeText; }

double TimeOfDay() { return DateTimeNow().timeOfDay; }

void StartTimer() { timerStart = platform::MonotonicSeconds(); }

double ElapsedSeconds() { return platform::MonotonicSeconds() - timerStart; }

// A pinned time stands still: each reading returns the same value until this is called again.
void SetFixedClock(std::optional<platform::LocalTime> t) { fixedClock = t; }

}  // namespace xDos
