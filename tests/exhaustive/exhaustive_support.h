// What the exhaustive checks share: the report of differences, the description of a
// single's bits, and the hand-out of a range to threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "services/numbers/bit_patterns.h"

namespace exhaustive {

// --- Reporting ---------------------------------------------------------------------------

struct Report {
  std::mutex lock;
  std::atomic<std::uint64_t> differences{0};
  std::atomic<std::uint64_t> checked{0};
  int shown = 0;

  void difference(const std::string& what, std::string_view got, std::string_view expected) {
    differences.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard<std::mutex> guard(lock);
    if (shown >= 20) return;
    ++shown;
    std::printf("DIFFERENCE %s\n  got      \"%s\"\n  expected \"%s\"\n", what.c_str(),
                visible(got).c_str(), visible(expected).c_str());
    std::fflush(stdout);
  }

  // The text with its CR and LF shown as \r and \n.
  static std::string visible(std::string_view text) {
    std::string shown;
    for (const char c : text) {
      if (c == '\r') {
        shown += "\\r";
      } else if (c == '\n') {
        shown += "\\n";
      } else {
        shown += c;
      }
    }
    return shown;
  }
};

inline std::string describeBits(std::uint32_t bits) {
  char text[64];
  std::snprintf(text, sizeof text, "bits %08x (%.9g)", bits,
                static_cast<double>(sg::reinterpretBits<float>(bits)));
  return text;
}

// Hands out [first, last] in blocks to `threads` threads, each with a worker of its own
// from makeWorker(), whose run(from, to) takes one block (`to` inclusive).
template <class MakeWorker>
inline void runParallel(std::uint64_t first, std::uint64_t last, std::uint64_t block,
                        unsigned threads, MakeWorker makeWorker) {
  std::atomic<std::uint64_t> next{first};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      auto worker = makeWorker();
      for (;;) {
        const std::uint64_t from = next.fetch_add(block);
        if (from > last) return;
        worker.run(from, std::min(last, from + block - 1));
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
}

}  // namespace exhaustive
