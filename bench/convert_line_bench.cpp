// The converter's whole work per data line, as its atom loop does it: the line from the
// one line source, the atom reader, the type table, the object line and the extents, from the
// bundled protein (served again and again by the memory system) into a memory file. The
// sum of the per-part benchmarks, with the interplay between them.
#include "bench_support.h"

#include "convert/atom_loop.h"
#include "convert/atom_reader.h"
#include "convert/atom_types.h"
#include "convert/include_writer.h"
#include "services/files/channels.h"

namespace {

void convertOneLine(benchmark::State& state) {
  const bench::MemorySystemScope memory(bench::proteinData());
  sg::openChannel("LINES.dat", sg::kDataChannel, sg::ChannelMode::Read);
  sg::openChannel("OUT.inc", sg::kIncludeChannel, sg::ChannelMode::Write);
  sg::IncludeWriter writer;
  sg::AtomTypeTable types;
  sg::resetTypes(types);
  sg::Extents extents;
  sg::Text line;
  sg::AtomRecord atom;
  const auto step = [&] {
    // As the converter's loop: the line from the one line source (the file is served
    // again and again, so there is always one).
    const std::optional<sg::LineRead> read =
        sg::nextLine(sg::kDataChannel, line, sg::kDataLineSites);
    if (!sg::readAtomLine(read->text, atom)) return;
    const int typeIndex = sg::classifyType(types, atom.typeValue);
    sg::writeObjectLine(writer, atom, typeIndex);
    sg::widenExtents(extents, atom.x, atom.y, atom.z, atom.radius);
  };
  // One pass over the file first: every type seen, every storage grown.
  for (int i = 0; i < 22300; ++i) step();
  const bench::AllocationCount allocations;
  for (auto _ : state) step();
  allocations.report(state);
  state.SetItemsProcessed(state.iterations());
  benchmark::DoNotOptimize(extents);
  sg::closeAll();
}

}  // namespace

BENCHMARK(convertOneLine);
