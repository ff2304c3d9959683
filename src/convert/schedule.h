// The conversion's main loop over the data file (channel kDataChannel) into the include file
// (kIncludeChannel), on one of two schedules:
//
//   inline    the calling thread alone, a line at a time (convert/line_road.h);
//   threaded  the batch stages (convert/batch.h): workers lay the batches out, and the
//             calling thread cuts them ahead, numbers them and writes them, in order.
//
// Both handle each line as if it were handled right after it is read, so the include file,
// the report, standard error, the exit status and each file's requests to the system are
// the same on either, whatever the timing. (A threaded run that stops early may have read a
// few batches further into the data file; nothing of that is seen.)
//
//   convertAtoms(schedulePlan(), types, extents, counted);
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/atom_types.h"
#include "convert/batch.h"

namespace sg {

// How the work is spread: `workers` threads lay lines out beside the reading, the writing
// and the calling thread (0: the inline schedule), over batches of `batch` size; a data file
// shorter than `minimumBytes` goes inline, where batches are not used.
struct SchedulePlan {
  int workers = 0;
  BatchSize batch;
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
// file that is no plain file on a disk (a FIFO, a terminal, a device) goes inline, a line at
// a time, so that no line waits for lines after it; so does every file when the threads or
// their memory cannot be had.
// `values`, when given, tallies the values that were not read as written or that the
// include file can only write in their overflow form, line by line in order, so that it is
// the same on either schedule.
void convertAtoms(const SchedulePlan& plan, AtomTypeTable& types, Extents& extents,
                  LineCount& counted, ValueTally* values = nullptr);

}  // namespace sg
