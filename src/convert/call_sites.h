// The places that an error report names, one fixed pair of numbers per operation of the
// converter that can fail: the first number is the converter's module, the second the
// operation in it. A report such as "File not found in module SPHERGEN at address
// 1000:0040" thus says that opening the data file failed. Real machine addresses change
// from build to build and run to run, and a user comparing reports wants them stable.
#pragma once

#include <array>

#include "services/errors/run_error.h"

namespace sg::sites {

// The driver (module 1000).
constexpr CallSite kCommandTail{0x1000, 0x0010};
constexpr CallSite kBanner{0x1000, 0x0020};
constexpr CallSite kProgressLine{0x1000, 0x0030};
constexpr CallSite kOpenDataFile{0x1000, 0x0040};
constexpr CallSite kOpenIncludeFile{0x1000, 0x0050};
constexpr CallSite kAtEnd{0x1000, 0x0060};
constexpr CallSite kReadLine{0x1000, 0x0070};
constexpr CallSite kNormalEnd{0x1000, 0x0080};

// The atom record reader (module 1200): reading and storing value 1 to 8 of an atom line.
constexpr std::array<CallSite, 8> kReadValue{CallSite{0x1200, 0x0011}, CallSite{0x1200, 0x0012},
                                             CallSite{0x1200, 0x0013}, CallSite{0x1200, 0x0014},
                                             CallSite{0x1200, 0x0015}, CallSite{0x1200, 0x0016},
                                             CallSite{0x1200, 0x0017}, CallSite{0x1200, 0x0018}};

// The atom type table (module 1300).
constexpr CallSite kClassify{0x1300, 0x0010};

// The include file writer (module 1400).
constexpr CallSite kWriteHeader{0x1400, 0x0010};
constexpr CallSite kWriteObjectLine{0x1400, 0x0020};
constexpr CallSite kWriteSummary{0x1400, 0x0030};

}  // namespace sg::sites
