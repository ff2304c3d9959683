// Cutting and reading one atom line (readAtomLine): the keyword search, the nine cuts and
// the eight exact number reads, on the atom lines of the bundled protein in turn.
#include "bench_support.h"

#include "convert/atom_reader.h"

namespace {

void readAtomLineOnProtein(benchmark::State& state) {
  const std::vector<std::string> lines = bench::proteinAtomLines();
  sg::AtomRecord record;
  std::size_t next = 0;
  const bench::AllocationCount allocations;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sg::readAtomLine(lines[next], record));
    benchmark::DoNotOptimize(record);
    if (++next == lines.size()) next = 0;
  }
  allocations.report(state);
  state.SetItemsProcessed(state.iterations());
}

// A line without the keyword: what every other line of a data file costs.
void passOverOtherLine(benchmark::State& state) {
  const std::string line = "fields: x y z [angstrom*100], vdW radius/10 [angstrom], 0, 0, 0";
  sg::AtomRecord record;
  const bench::AllocationCount allocations;
  for (auto _ : state) benchmark::DoNotOptimize(sg::readAtomLine(line, record));
  allocations.report(state);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(readAtomLineOnProtein);
BENCHMARK(passOverOtherLine);
