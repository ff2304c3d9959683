// Helpers shared by the number tests: exact descriptions of values for failure messages,
// the seeded random source (support/random.h) and which RunError a call raised
// (support/run_error.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "services/numbers/extended.h"
#include "support/random.h"
#include "support/run_error.h"

namespace sg::testing {

// "0x1.8p+1 (3.0000000000000000) bits 4008000000000000": a one-ulp difference shows.
inline std::string describe(double value) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%a (%.17g) bits %016llx", value, value,
                static_cast<unsigned long long>(reinterpretBits<std::uint64_t>(value)));
  return buffer;
}

inline std::string describe(float value) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%a (%.9g) bits %08x", static_cast<double>(value),
                static_cast<double>(value), reinterpretBits<std::uint32_t>(value));
  return buffer;
}

inline std::string describe(const Extended& value) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s0x%016llx * 2^%d", value.negative ? "-" : "",
                static_cast<unsigned long long>(value.significand), value.exponent);
  return buffer;
}

// Same bits, so that -0 and +0 differ.
inline bool sameBits(double a, double b) {
  return reinterpretBits<std::uint64_t>(a) == reinterpretBits<std::uint64_t>(b);
}
inline bool sameBits(float a, float b) {
  return reinterpretBits<std::uint32_t>(a) == reinterpretBits<std::uint32_t>(b);
}

}  // namespace sg::testing
