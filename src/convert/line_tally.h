// What the conversion keeps from line to line, and how a failure takes
// the line that it stopped at.
#pragma once

#include <cstdint>
#include <exception>

#include "convert/atom_types.h"
#include "convert/include_writer.h"
#include "convert/value_warnings.h"
#include "services/errors/run_error.h"

namespace sg {

// Lines read, and of them those that held a line feed: only a CR ends a line, so such a
// line is a run of lines ended in LF alone, which the run's end warns about.
struct LineCount {
  std::uint64_t lines = 0;
  std::uint64_t unixLines = 0;
};

// Within a catch block: the failure in hand, naming line `line` unless it names one already;
// running out of memory becomes the RunError that says so, at the operation's place. Its
// place goes to `site` when one is given.
std::exception_ptr failureAtLine(std::uint64_t line, CallSite* site = nullptr);

// The line that `failure` names (0 for none).
std::uint64_t failedLine(const std::exception_ptr& failure);

// What the conversion keeps from line to line: the run's types and extents, and the object
// lines' layout.
struct Tally {
  AtomTypeTable& types;
  Extents& extents;
  ObjectLayout& layout;
  // The values not read as written or too wide for their fields, line by line in order;
  // none kept when null.
  ValueTally* values = nullptr;
};

}  // namespace sg
