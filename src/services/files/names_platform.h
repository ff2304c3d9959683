// Between the name check (names.cpp), which is the same everywhere, and the decisions of
// each system (names_posix.cpp, names_windows.cpp; platform.h tells them).
#pragma once

#include <string>
#include <string_view>

#include "services/errors/run_error.h"
#include "services/files/names.h"
#include "services/text/text.h"

namespace sg {

// Where a name's components start.
struct NameStart {
  Text drive;             // how the full path begins: "C:"
  std::string directory;  // the directory on this system that the first component is in
};

// The start of a name on drive `drive` (A to Z; 0: the current drive), from the drive's
// root when `fromRoot`, else from its current directory. RunError 68 "Device unavailable"
// for a drive that the system does not have or a current directory that it cannot report.
NameStart startOfName(char drive, bool fromRoot, std::string_view name, std::string_view purpose);

// Notes why `name` is refused ("cannot open NAME for reading: REASON"), and raises `code`.
[[noreturn]] void refuseName(std::string_view name, std::string_view purpose, ErrorCode code,
                             std::string_view reason);

// The upper-cased, shaped form of a directory entry's name; empty when the entry has none.
Text entryKey(std::string_view entry);

}  // namespace sg
