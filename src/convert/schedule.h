// The conversion's main loop over the data file (channel kDataChannel) into the include file
// (kIncludeChannel), and whether a second thread makes the include file's write requests
// beside it (convert/line_road.h). Either way the include file, the report, standard error,
// the exit status and the requests that each file gets are the same, whatever the timing.
// (A run with the thread that stops at a failed write may have read a few blocks further
// into the data file; nothing of that is seen.)
//
//   convertAtoms(schedulePlan(), types, extents, counted);
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/atom_types.h"
#include "convert/line_tally.h"

namespace sg {

// Whether the thread beside runs: `handOffBlocks` blocks of the include file are handed to
// it at a time (0: no thread), for a data file of at least `minimumBytes`.
struct SchedulePlan {
  std::size_t handOffBlocks = 0;
  std::uint64_t minimumBytes = 0;
};

// The plan in use: a test's (useSchedulePlan), otherwise the default, made from the
// processors that the process may run on and the environment variable SPHERGEN_THREADS.
SchedulePlan schedulePlan();

// For tests: puts `plan` in use (it must outlive its use); nullptr returns to the default.
void useSchedulePlan(const SchedulePlan* plan);

// Converts every line of the data file under `plan`, numbering the types in `types` and
// widening `extents`. `counted` is the count of lines read, as far as the run came: when a
// failure stops it (a RunError, its line in it), through the line that it names. A data
// file that is no plain file on a disk (a FIFO, a terminal, a device) goes without the
// thread, so that each line's object line is written as soon as it fills a block; so does
// every file when the thread or its memory cannot be had.
// `values`, when given, tallies the values that were not read as written or that the
// include file can only write in their overflow form, line by line in order.
void convertAtoms(const SchedulePlan& plan, AtomTypeTable& types, Extents& extents,
                  LineCount& counted, ValueTally* values = nullptr);

}  // namespace sg
