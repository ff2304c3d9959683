// The converter's whole work per data line, as its inline schedule does it: the four batch
// stages (cut, lay out, number, write) on batches of the bundled protein's lines (served again
// and again by the memory system) into a memory file. The sum of the per-part benchmarks,
// with the interplay between them.
#include "bench_support.h"

#include "convert/atom_types.h"
#include "convert/batch.h"
#include "convert/include_writer.h"
#include "services/files/channels.h"

namespace {

void convertOneLine(benchmark::State& state) {
  const bench::MemorySystemScope memory(bench::proteinData());
  sg::openChannel("LINES.dat", sg::kDataChannel, sg::ChannelMode::Read);
  sg::openChannel("OUT.inc", sg::kIncludeChannel, sg::ChannelMode::Write);
  sg::AtomTypeTable types;
  sg::resetTypes(types);
  sg::Extents extents;
  sg::KnownSlots known;
  sg::ObjectLayout layout;
  sg::Tally tally{types, extents, known, layout};
  const sg::BatchSize size;
  sg::Batch batch(size);
  sg::Text line;
  sg::LineCount count;
  std::size_t lines = 0;
  const auto step = [&] {
    // The file is served again and again, so the batch is always full.
    sg::cutLines(batch, size, line, count);
    sg::layOutLines(batch, layout, known);
    sg::numberLines(batch, tally);
    sg::writeLines(batch);
    lines += batch.lineCount;
  };
  // A pass over the file first: every type seen, every storage grown.
  for (int i = 0; i < 100; ++i) step();
  lines = 0;
  const bench::AllocationCount allocations;
  for (auto _ : state) step();
  allocations.report(state, lines);
  state.SetItemsProcessed(static_cast<std::int64_t>(lines));
  benchmark::DoNotOptimize(extents);
  sg::closeAll();
}

}  // namespace

BENCHMARK(convertOneLine);
