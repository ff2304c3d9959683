// Shared by the micro-benchmarks: a counting global operator new, an operating system kept
// in memory, and the atom lines of the bundled protein.
//
// Include it from exactly one file per benchmark executable (it defines operator new).
// The memory system serves one open file for reading, whose contents repeat without end,
// and takes every byte written to any other file, so that a benchmark measures the work
// per line without the cost of the system's read and write requests.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "services/files/os.h"

namespace bench {

inline std::atomic<std::uint64_t> gAllocations{0};

// Out of line, so that the compiler does not pair the malloc in new with the free in
// delete and take the replacement for a mismatch.
[[gnu::noinline]] inline void* allocate(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] inline void release(void* block) noexcept { std::free(block); }

}  // namespace bench

void* operator new(std::size_t size) { return bench::allocate(size); }
void* operator new[](std::size_t size) { return bench::allocate(size); }
void operator delete(void* block) noexcept { bench::release(block); }
void operator delete[](void* block) noexcept { bench::release(block); }
void operator delete(void* block, std::size_t) noexcept { bench::release(block); }
void operator delete[](void* block, std::size_t) noexcept { bench::release(block); }

namespace bench {

// Counts the allocations of the timed loop and reports them per line (the counter
// allocs_per_line; the steady state should make none): one line an iteration, unless the
// loop counted its `lines` itself.
struct AllocationCount {
  std::uint64_t start = gAllocations.load();
  void report(benchmark::State& state, std::uint64_t lines = 0) const {
    const double count =
        lines != 0 ? static_cast<double>(lines) : static_cast<double>(state.iterations());
    state.counters["allocs_per_line"] =
        static_cast<double>(gAllocations.load() - start) / std::max(count, 1.0);
  }
};

// The bundled protein's data file, CR LF lines, header included.
inline std::string proteinData() {
  std::ifstream file(SPHERGEN_EXAMPLES "/PROTEIN.dat", std::ios::binary);
  std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (data.empty()) std::abort();
  return data;
}

// Its atom lines, without their line ends.
inline std::vector<std::string> proteinAtomLines() {
  const std::string data = proteinData();
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < data.size();) {
    std::size_t end = data.find("\r\n", at);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(at, end - at);
    if (line.find("atomlocation(") != std::string::npos) lines.push_back(std::move(line));
    at = end + 2;
  }
  return lines;
}

// ---- The memory system ------------------------------------------------------------------

constexpr sg::OsHandle kReadHandle = 3;
constexpr sg::OsHandle kWriteHandle = 4;

struct MemorySystem {
  std::string readable;  // served again and again from its start
  std::size_t at = 0;
  bool once = false;  // served once: its end then ends the file
  std::uint64_t written = 0;
};

inline MemorySystem gMemory;

inline sg::OsResult memoryOpenRead(const std::string&, sg::OsHandle* handle) {
  *handle = kReadHandle;
  return sg::OsStatus::Ok;
}
inline sg::OsResult memoryOpenWrite(const std::string&, sg::OsHandle* handle) {
  *handle = kWriteHandle;
  return sg::OsStatus::Ok;
}
inline sg::OsResult memoryRead(sg::OsHandle, unsigned char* buffer, std::size_t size,
                               std::size_t* delivered) {
  if (gMemory.once && gMemory.at == gMemory.readable.size()) {
    *delivered = 0;
    return sg::OsStatus::Ok;
  }
  const std::size_t count = std::min(size, gMemory.readable.size() - gMemory.at);
  std::memcpy(buffer, gMemory.readable.data() + gMemory.at, count);
  gMemory.at += count;
  if (!gMemory.once) gMemory.at %= gMemory.readable.size();
  *delivered = count;
  return sg::OsStatus::Ok;
}
inline sg::OsResult memoryWrite(sg::OsHandle, const unsigned char* bytes, std::size_t size,
                                std::size_t* stored) {
  benchmark::DoNotOptimize(bytes);
  gMemory.written += size;
  *stored = size;
  return sg::OsStatus::Ok;
}
inline sg::OsResult memoryOk(sg::OsHandle) { return sg::OsStatus::Ok; }
inline sg::OsResult memoryDeviceInformation(sg::OsHandle handle, sg::DeviceInfo* info) {
  *info = sg::DeviceInfo{};
  // A file of its own for each handle: the channels refuse to write a file open for reading.
  info->identity = {1, static_cast<std::uint64_t>(handle)};
  return sg::OsStatus::Ok;
}
inline sg::OsResult memoryCurrentDirectory(std::string* directory) {
  *directory = "/";
  return sg::OsStatus::Ok;
}
inline sg::OsResult memoryScanDirectory(const std::string&, sg::DirectoryVisitor, void*) {
  return sg::OsStatus::Failed;  // names are then taken as they are shaped
}
inline sg::OsResult memoryIdentity(const std::string&, sg::FileIdentity*) {
  return sg::OsStatus::FileNotFound;  // the include file is new
}

inline sg::OsResult memoryCreateReplacement(sg::OsHandle, sg::Replacement*) {
  return sg::OsStatus::Failed;  // written in place
}
inline sg::OsResult memoryPutInPlace(sg::Replacement&) { return sg::OsStatus::Ok; }
inline sg::OsResult memoryMoveInPlace(sg::Replacement&, sg::OsHandle) {
  return sg::OsStatus::Failed;  // never met: there is no replacement
}

inline constexpr sg::OsCalls kMemoryCalls{
    memoryOpenRead,
    memoryOpenWrite,
    memoryOpenWrite,
    memoryRead,
    memoryWrite,
    memoryOk,
    memoryOk,
    memoryDeviceInformation,
    memoryCurrentDirectory,
    memoryScanDirectory,
    memoryIdentity,
    memoryCreateReplacement,
    memoryPutInPlace,
    memoryOk,
    memoryMoveInPlace,
};

// Puts the memory system in use for its lifetime, with `readable` as the data file.
struct MemorySystemScope {
  explicit MemorySystemScope(std::string readable) {
    gMemory = MemorySystem{std::move(readable)};
    previous = sg::useOsCalls(&kMemoryCalls);
  }
  ~MemorySystemScope() { sg::useOsCalls(previous); }
  MemorySystemScope(const MemorySystemScope&) = delete;
  MemorySystemScope& operator=(const MemorySystemScope&) = delete;
  const sg::OsCalls* previous = nullptr;
};

}  // namespace bench
