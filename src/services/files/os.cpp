// The table in use: the system's own (os_system.cpp on POSIX systems, os_windows.cpp on
// Windows) unless a test has put another in its place.
#include "services/files/os.h"

namespace sg {

namespace {

const OsCalls* gCalls = nullptr;  // the system's table

}  // namespace

const OsCalls& os() { return gCalls != nullptr ? *gCalls : systemOsCalls(); }

const OsCalls* useOsCalls(const OsCalls* calls) {
  const OsCalls* previous = gCalls != nullptr ? gCalls : &systemOsCalls();
  gCalls = calls;
  return previous;
}

}  // namespace sg
