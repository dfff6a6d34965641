// Start-up, option scan, dispatch and run summary.
#pragma once

namespace driver {

// Runs the program for the process arguments and returns the exit code.
int Main(int argc, char** argv);

}  // namespace driver
