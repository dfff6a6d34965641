// The host services apart from files: environment, clock, randomness,
// child processes, delays, the printer channel and the broken-pipe signal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Environment of the process.
std::string GetEnv(std::string_view name);                  // exact name; empty when unset
std::vector<std::string> Environment();                     // NAME=value entries
std::string SelfPath();                                     // the program's own path name

// Clock.
struct LocalTime {
  int year, month, day, hour, minute, second, hundredths, weekday;
};
LocalTime Now();
double MonotonicSeconds();

// Randomness for work-file names; every process draws its own sequence.
std::uint32_t RandomNumber();
// n random capitals: the one generator of names for work files.
std::string RandomName(int n);

// Processes.
// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so
// that no file the run opens later takes a standard stream's place.
void OpenClosedStandardDescriptors();
void RaiseFileLimit(int atLeast);
// A reader that went away must not end the run: writes to it fail instead.
void IgnoreBrokenPipe();
// Runs interpreter with "-c" and the command; returns its exit status, or a
// non-zero value when it could not be started or was killed.
int RunInterpreter(const std::string& interpreter, const std::string& command);
// Finds an executable along PATH (never the current directory); empty when none.
std::string FindExecutableInPath(std::string_view name);
bool IsExecutableFile(std::string_view path);

// Speaker and delays.
void SleepMilliseconds(int ms);

// Printer LPT1: QUENDAL_LPT1 names a file to append to, otherwise `lp`.
// A failure is an input/output error.
void PrintToLpt1(std::string_view bytes);

}  // namespace platform
