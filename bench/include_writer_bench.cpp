// One object line of the include file: laid out (layObjectLine: the template, four numbers),
// its texture character put in, and written through channel 2 into the memory system's file.
#include "bench_support.h"

#include "convert/atom_reader.h"
#include "convert/include_writer.h"
#include "services/files/channels.h"

namespace {

// The protein's atoms, as the reader makes them, with their type slots.
struct Atoms {
  std::vector<sg::AtomRecord> records;
  std::vector<int> slots;
};

Atoms proteinAtoms() {
  Atoms atoms;
  std::vector<float> seen;
  for (const std::string& line : bench::proteinAtomLines()) {
    sg::AtomRecord record;
    sg::readAtomLine(line, record);
    auto found = std::find(seen.begin(), seen.end(), record.typeValue);
    if (found == seen.end()) found = seen.insert(seen.end(), record.typeValue);
    atoms.records.push_back(record);
    atoms.slots.push_back(static_cast<int>(found - seen.begin()) + 1);
  }
  return atoms;
}

void writeObjectLineOnProtein(benchmark::State& state) {
  const Atoms atoms = proteinAtoms();
  const bench::MemorySystemScope memory("");
  sg::openChannel("OUT.inc", sg::kIncludeChannel, sg::ChannelMode::Write);
  sg::ObjectLayout layout;
  sg::Text line;
  std::size_t next = 0;
  const auto step = [&](std::size_t i) {
    line.clear();
    sg::layObjectLine(layout, atoms.records[i], sg::textSink(line));
    line[line.size() - sg::kTextureFromLineEnd] = sg::textureCharacter(atoms.slots[i]);
    std::size_t written = 0;
    sg::writeObjectLines(line, written);
  };
  // One pass first, so that every storage has grown.
  for (std::size_t i = 0; i < atoms.records.size(); ++i) step(i);
  const std::uint64_t before = bench::gMemory.written;
  const bench::AllocationCount allocations;
  for (auto _ : state) {
    step(next);
    if (++next == atoms.records.size()) next = 0;
  }
  allocations.report(state);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bench::gMemory.written - before));
  sg::closeAll();
}

}  // namespace

BENCHMARK(writeObjectLineOnProtein);
