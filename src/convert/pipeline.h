// The converter's main loop spread over threads: the same include file, report, standard
// error text, exit status and requests to the system as the plain loop, on every input and
// on every failure, whatever the timing.
//
// Four kinds of work, in batches of consecutive lines of the data file:
//   - a reading thread cuts the data file into lines (the channels' line sources) and
//     copies each batch's lines out of the channel's block;
//   - workers read each line's values and lay its object line out, with its texture
//     character when the type's slot is already known: both depend on the line's text (and
//     on slots, which never change once given) alone;
//   - the converter's own thread takes the batches in the order they were read, numbers the
//     types the workers did not know, counts the atoms and widens the extents, line by line
//     as the plain loop does;
//   - a writing thread writes the batches' laid lines to the include file in order.
// A line that a worker cannot finish (a value that stops the run, say) is done again by
// the converter's thread in the plain loop's way when its turn comes, so that its failure
// is raised there and then, after the lines before it are written. A failure of the
// reading thread is kept with its batch, a failed write request with its place, and each
// is raised on the converter's thread where the plain loop would raise it. The reads are
// made by the reading thread and the writes by the writing thread, each in the plain
// loop's order.
//
// A data file below the plan's minimumBytes, or one that is no plain file on a disk, goes
// through the plain loop on the converter's thread; so does every file in a build without
// threads (SPHERGEN_PIPELINE=0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/atom_loop.h"
#include "convert/atom_types.h"
#include "convert/include_writer.h"

namespace sg {

// How the work is spread: `workers` threads for the values and layouts beside the reading
// and the writing thread (0: no thread at all, the plain loop), when a batch is full, and
// the smallest data file worth the threads.
struct PipelinePlan {
  int workers = 0;
  std::size_t batchLines = 1024;       // at most this many lines a batch
  std::size_t batchBytes = 16 * 1024;  // a batch ends once its lines hold this many bytes
  std::uint64_t minimumBytes = 0;      // a data file shorter than this: the plain loop
};

// The plan in use: a test's (usePipelinePlan), otherwise one made from the processors that
// the process may run on and the environment variable SPHERGEN_THREADS (the most threads
// to use; 1: the plain loop), for data files of 4 MiB or more: below that, starting the
// threads and filling their batches takes about as long as the plain loop.
PipelinePlan pipelinePlan();

// For tests: puts `plan` in use (it must outlive its use); nullptr returns to the default.
void usePipelinePlan(const PipelinePlan* plan);

// The converter's main loop over data channel kDataChannel, writing to kIncludeChannel:
// for each atom line classifyType, writeObjectLine and widenExtents, as
//
//   forEachAtom(kDataChannel, reading, [&](const AtomRecord& atom) { ... });
//
// would, under `plan`. A failure is the RunError (or std::bad_alloc) of the plain loop,
// with `reading` as it would be there.
void convertAtoms(const PipelinePlan& plan, LineReading& reading, IncludeWriter& writer,
                  AtomTypeTable& types, Extents& extents);

}  // namespace sg
