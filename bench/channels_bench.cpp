// Reading one line from a channel step by step (atEnd, selectInput, readLine), and from
// the one line source (nextLine, as the converter's atom loop reads), from the bundled
// protein's data file served again and again by the memory system.
#include "bench_support.h"

#include "services/files/channels.h"

namespace {

// One line per iteration by `read` (which returns the line read).
template <typename ReadLine>
void readLinesFromChannel(benchmark::State& state, ReadLine read) {
  const bench::MemorySystemScope memory(bench::proteinData());
  sg::openChannel("LINES.dat", 1, sg::ChannelMode::Read);
  sg::Text line;
  std::int64_t bytes = 0;
  // One pass over the file first, so that the line's storage has grown to its longest.
  for (std::size_t i = 0; i < 22199; ++i) {
    sg::selectInput(1);
    sg::readLine(line);
  }
  const bench::AllocationCount allocations;
  for (auto _ : state) {
    const std::string_view text = read(line);
    benchmark::DoNotOptimize(text.data());
    bytes += static_cast<std::int64_t>(text.size()) + 2;
  }
  allocations.report(state);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(bytes);
  sg::closeAll();
}

void readLineFromChannel(benchmark::State& state) {
  readLinesFromChannel(state, [](sg::Text& line) -> std::string_view {
    benchmark::DoNotOptimize(sg::atEnd(1));
    sg::selectInput(1);
    sg::readLine(line);
    return line;
  });
}

constexpr sg::LineSites kSites{{0, 0}, {0, 0}};

void nextLineFromChannel(benchmark::State& state) {
  readLinesFromChannel(state, [](sg::Text& line) { return sg::nextLine(1, line, kSites)->text; });
}

}  // namespace

BENCHMARK(readLineFromChannel);
BENCHMARK(nextLineFromChannel);
