// Planned failures of the operating system, for tests.
//
// An OsFaultScope wraps the table in use (os.h) for its lifetime: it counts the calls of
// each kind and answers the planned ones itself. Example, a medium that fills up during
// the second block of the include file (the file keeps the first block and 100 bytes):
//
//   OsFaultScope faults({{OsCallKind::Write, 2, OsStatus::Ok, 100}});
//
// and one whose directory listing is refused on every call:
//
//   OsFaultScope faults({{OsCallKind::ScanDirectory, 0, OsStatus::Failed}});
//
// A planned answer carries the error number given with it (`error`), as the system's
// answers do; 0 when none is given.
#pragma once

#include <array>
#include <vector>

#include "services/files/os.h"

namespace sg {

struct OsFault {
  OsCallKind kind;
  // Which call of the kind, counted from 1 since the scope began; 0 means every call.
  int nth;
  // The answer given instead of making the call.
  OsStatus answer = OsStatus::Failed;
  // For Read and Write with the answer Ok: the call is made with at most this many bytes,
  // so that fewer bytes are stored (or delivered) than asked. -1: not used.
  long limitBytes = -1;
  // The system's error number that comes with the answer (errno), for the failure's text.
  int error = 0;
};

class OsFaultScope {
 public:
  explicit OsFaultScope(std::vector<OsFault> faults);
  ~OsFaultScope();
  OsFaultScope(const OsFaultScope&) = delete;
  OsFaultScope& operator=(const OsFaultScope&) = delete;

  // Calls of `kind` made since the scope began (planned failures included).
  int calls(OsCallKind kind) const;
};

}  // namespace sg
