// The converter's whole work per data line, as its loop does it on one thread: the bundled
// protein's data file (from memory) converted line by line into a memory file, again and
// again. The sum of the per-part benchmarks, with the interplay between them.
#include "bench_support.h"

#include "convert/atom_types.h"
#include "convert/include_writer.h"
#include "convert/line_road.h"
#include "services/files/channels.h"

namespace {

void convertOneLine(benchmark::State& state) {
  const bench::MemorySystemScope memory(bench::proteinData());
  bench::gMemory.once = true;
  const std::size_t atomLines = bench::proteinAtomLines().size();
  sg::AtomTypeTable types;
  sg::Extents extents;
  sg::ObjectLayout layout;
  sg::Tally tally{types, extents, layout};
  std::size_t lines = 0;
  const auto step = [&] {
    bench::gMemory.at = 0;
    sg::openChannel("LINES.dat", sg::kDataChannel, sg::ChannelMode::Read);
    sg::openChannel("OUT.inc", sg::kIncludeChannel, sg::ChannelMode::Write);
    sg::resetTypes(types);
    sg::LineCount count;
    sg::convertLineByLine(tally, count);
    sg::closeAll();
    lines += atomLines;
  };
  // A pass over the file first: every storage grown.
  step();
  lines = 0;
  const bench::AllocationCount allocations;
  for (auto _ : state) step();
  allocations.report(state, lines);
  state.SetItemsProcessed(static_cast<std::int64_t>(lines));
  benchmark::DoNotOptimize(extents);
}

}  // namespace

BENCHMARK(convertOneLine);
