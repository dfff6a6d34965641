// The DOS services in the forms the rest of the system relies on: the one
// façade for files above the host layer (handles, existence tests that never
// fail, the safe replacement of a file, locks, the append of whole records),
// the free-space figure, the date and time texts of the log, and the run timer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/copyrange.h"
#include "platform/filelock.h"
#include "platform/newversion.h"

namespace xDos {

// Attribute bits of FileAttributes.
constexpr std::uint16_t kReadOnly = 0x01;
constexpr std::uint16_t kHidden = 0x02;
constexpr std::uint16_t kDirectory = 0x10;

struct DateTime {
  std::uint16_t hour, minute, second, hundredths;
  std::uint16_t day, month, year, weekday;   // weekday 0 = Sunday
  std::string dateText;                      // DD.MM.YYYY
  std::string timeText;                      // HH:MM:SS
  double timeOfDay;                          // hundredths of a second since midnight
};

// Start-up: room for 255 open files; a reader that went away ends no run.
void InitDos();

// File handles and services of the host, under the names used above it.
using InFile = platform::InFile;
using OutFile = platform::OutFile;
using NewVersion = platform::NewVersion;
using RecordStream = platform::RecordStream;
using ReplaceRules = platform::ReplaceRules;
using FileLock = platform::FileLock;
using MappedVisit = platform::MappedVisit;
using platform::IsSameFile;
using platform::MappingGranularity;
using platform::VisitMapped;
using platform::AppendRecord;
using platform::HostPath;
using platform::ReadStandardInput;
using platform::ReadWholeFile;
using platform::WriteStandardOutput;

// Names take "\" or "/" as separator.
bool FileExists(std::string_view name);      // wildcards match; a directory counts
bool DirExists(std::string_view path);       // a trailing separator is ignored except in a root
std::uint16_t FileAttributes(std::string_view name);   // 0 when missing
std::int64_t FileSizeOf(std::string_view name);        // -1 when missing
bool IsRegularFile(std::string_view name);              // a link counts as what it leads to
void DeleteFile(std::string_view name);                 // a failure is ignored
// Replaces target with the bytes of source as a new version (see
// platform::NewVersion); I/O errors end the run.
void CopyFile(std::string_view source, std::string_view target, const ReplaceRules& rules = {});
// The same with bytes held in memory.
void CopyBytes(std::string_view bytes, std::string_view target, const ReplaceRules& rules = {});

// Free bytes for this process on the current directory's file system, capped
// at 2,147,483,647; -1 when it cannot be measured. Every drive letter means
// the current directory: the host has no drives.
std::int32_t DiskFreeBytes(char drive = '@');

// n random capitals; for 12 the ninth is "." to give an 8.3 name.
std::string RandomName(int n);

DateTime DateTimeNow();
DateTime DateTimeFrom(const platform::LocalTime& t);
std::string LogDateText();   // DD-MM-YYYY
std::string LogTimeText();   // HH:MM:SS
double TimeOfDay();          // hundredths since midnight

// The run timer counts on a monotonic clock, so a run across midnight or a
// clock change never gives a negative time.
void StartTimer();
double ElapsedSeconds();

// Pins the clock of DateTimeNow, LogDateText, LogTimeText and TimeOfDay
// (tests); std::nullopt returns to the system clock. The run timer is not affected.
void SetFixedClock(std::optional<platform::LocalTime> t);

}  // namespace xDos
