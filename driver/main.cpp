// Entry point: everything is in the driver.
#include "driver/startup.h"

int main(int argc, char** argv) { return driver::Main(argc, argv); }
