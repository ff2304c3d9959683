// One object line of the include file through the template path, against snprintf with the
// equivalent printf formats, both into a buffer (no channel), with the heap allocations per
// line in the steady state (the counter allocs_per_line).
#include "bench_support.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "services/format/format_template.h"

namespace {

constexpr std::string_view kObject =
    "object { sphere {<#####.### #####.### #####.###> ###.####} texture { molo! }} ";

struct Atom {
  float x, y, z, radius;
  char texture[2];
};

// Atoms as the converter makes them: coordinates of a few hundred hundredths scaled by 0.01
// (values from -50 to 50 with up to 5 significant digits), radii from 1 to 2.
std::array<Atom, 1024> makeAtoms() {
  std::array<Atom, 1024> atoms{};
  std::uint32_t state = 2024;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>(state >> 8) % 1000000 - 500000;
  };
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    atoms[i].x = static_cast<float>(next()) * 0.0001f;
    atoms[i].y = static_cast<float>(next()) * 0.0001f;
    atoms[i].z = static_cast<float>(next()) * 0.0001f;
    atoms[i].radius = 1.0f + static_cast<float>(next() + 500000) * 0.000001f;
    atoms[i].texture[0] = static_cast<char>('1' + i % 9);
  }
  return atoms;
}

const std::array<Atom, 1024> kAtoms = makeAtoms();

void templateLine(benchmark::State& state) {
  sg::FormatTemplate statement;
  sg::Text line;
  line.reserve(128);
  std::size_t index = 0;
  // One line first, so that the statement's storage has grown.
  sg::beginTemplate(statement, kObject, sg::textSink(line));
  const bench::AllocationCount allocations;
  for (auto _ : state) {
    const Atom& atom = kAtoms[index++ % kAtoms.size()];
    line.clear();
    sg::beginTemplate(statement, kObject, sg::textSink(line));
    sg::putNumber(statement, atom.x, false);
    sg::putNumber(statement, atom.y, false);
    sg::putNumber(statement, atom.z, false);
    sg::putNumber(statement, atom.radius, false);
    sg::putText(statement, std::string_view(atom.texture, 1), true);
    benchmark::DoNotOptimize(line.data());
    benchmark::ClobberMemory();
  }
  allocations.report(state);
}
BENCHMARK(templateLine);

void snprintfLine(benchmark::State& state) {
  char line[128];
  std::size_t index = 0;
  const bench::AllocationCount allocations;
  for (auto _ : state) {
    const Atom& atom = kAtoms[index++ % kAtoms.size()];
    const int length = std::snprintf(
        line, sizeof line, "object { sphere {<%9.3f %9.3f %9.3f> %8.4f} texture { molo%c }} \r\n",
        static_cast<double>(atom.x), static_cast<double>(atom.y), static_cast<double>(atom.z),
        static_cast<double>(atom.radius), atom.texture[0]);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(line);
    benchmark::ClobberMemory();
  }
  allocations.report(state);
}
BENCHMARK(snprintfLine);

// The exact digits alone, the larger part of a numeric field's cost.
void toDigitsOnly(benchmark::State& state) {
  std::size_t index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sg::toDigits(kAtoms[index++ % kAtoms.size()].x));
  }
}
BENCHMARK(toDigitsOnly);

}  // namespace
