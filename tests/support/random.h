// The tests' one pseudo-random source: splitmix64 from a fixed seed, so that a test meets the
// same cases on every machine, compiler and standard library (the standard engines are fixed,
// but their distributions are not).
#pragma once

#include <cstdint>

namespace sg::test {

struct Random {
  std::uint64_t state;

  // 64 random bits.
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  // 32 random bits: the bit pattern of a random single, for instance.
  std::uint32_t next32() { return static_cast<std::uint32_t>(next() >> 32); }

  // 0 to bound − 1, for a bound of at least 1.
  int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
};

}  // namespace sg::test
