// One object line of the include file (writeObjectLine): the template, four numbers and
// the texture, through channel 2 into the memory system's file.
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
  sg::IncludeWriter writer;
  std::size_t next = 0;
  // One pass first, so that the writer has met every slot and its storage has grown.
  for (std::size_t i = 0; i < atoms.records.size(); ++i) {
    sg::writeObjectLine(writer, atoms.records[i], atoms.slots[i]);
  }
  const std::uint64_t before = bench::gMemory.written;
  const bench::AllocationCount allocations;
  for (auto _ : state) {
    sg::writeObjectLine(writer, atoms.records[next], atoms.slots[next]);
    if (++next == atoms.records.size()) next = 0;
  }
  allocations.report(state);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bench::gMemory.written - before));
  sg::closeAll();
}

}  // namespace

BENCHMARK(writeObjectLineOnProtein);
