// readNumber against the C library's strtod on the short fields of atom lines.
//
// Each iteration reads the same mix of fields that a typical atom line holds (coordinates
// with two decimals, radii, small whole numbers, a few longer values); the time per field
// is the iteration time divided by the number of fields (see items_per_second).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "services/numbers/number_reader.h"

namespace {

const std::vector<std::string>& fields() {
  static const std::vector<std::string> kFields = {
      "-1234.56", "0.17", "6", "  12.5", "-0.875", "1.54", "3",   "100",
      "-23.071",  "45.9", "0", "1.2E-3", "7.25",   "-9",   "0.5", "218.125",
  };
  return kFields;
}

void readNumberOnFields(benchmark::State& state) {
  const auto& texts = fields();
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(sg::readNumber(text));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

void strtodOnFields(benchmark::State& state) {
  const auto& texts = fields();
  for (auto _ : state) {
    for (const std::string& text : texts)
      benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}

// One longer field with 18 significant digits and an exponent: the slowest ordinary path.
void readNumberLongField(benchmark::State& state) {
  const std::string text = "-1.23456789012345678E-123";
  for (auto _ : state) benchmark::DoNotOptimize(sg::readNumber(text));
}

void strtodLongField(benchmark::State& state) {
  const std::string text = "-1.23456789012345678E-123";
  for (auto _ : state) benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
}

}  // namespace

BENCHMARK(readNumberOnFields);
BENCHMARK(strtodOnFields);
BENCHMARK(readNumberLongField);
BENCHMARK(strtodLongField);
