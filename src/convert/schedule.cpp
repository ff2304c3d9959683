#include "convert/schedule.h"

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "convert/include_writer.h"
#include "convert/line_road.h"
#include "services/files/channels.h"

#ifndef SPHERGEN_THREADED
#define SPHERGEN_THREADED 1
#endif

#if SPHERGEN_THREADED
#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <bit>
#endif

namespace sg {

namespace {

const SchedulePlan* gPlanInUse = nullptr;

}  // namespace

void useSchedulePlan(const SchedulePlan* plan) { gPlanInUse = plan; }

#if SPHERGEN_THREADED

namespace {

// SPHERGEN_THREADS as a count of threads, or none when it is unset or not a whole number
// from 1 to 64.
std::optional<int> threadsAsked() {
  const char* const text = std::getenv("SPHERGEN_THREADS");
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  const long count = std::strtol(text, &end, 10);
  if (*end != '\0' || count < 1 || count > 64) return std::nullopt;
  return static_cast<int>(count);
}

// Four blocks a hand-off: 256 KiB, so that the two threads meet about once in 3,000 lines.
constexpr std::size_t kHandOffBlocks = 4;
// The smallest data file for the thread: below it the run is over before the thread has
// saved what starting it and the hand-offs cost.
constexpr std::uint64_t kMinimumBytes = 4 * 1024 * 1024;
// Whether the thread runs when SPHERGEN_THREADS is unset: it does, on two processors or
// more. At 713 instructions an atom line it saved 10-20% of the wall time on 2, 4 and 15
// processors against one thread, within the processor time that one thread took before the
// per-line work was cut (docs/design.md has the measurements; at 1,031 instructions it cost
// a tenth more processor time, and was off).
constexpr bool kThreadByDefault = true;

// The processors that the process may run on (taskset, start /affinity).
int processorsAvailable() {
#ifdef _WIN32
  DWORD_PTR process = 0, system = 0;
  if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return 1;
  return std::popcount(static_cast<std::uint64_t>(process));
#else
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
#endif
}

}  // namespace

SchedulePlan schedulePlan() {
  if (gPlanInUse != nullptr) return *gPlanInUse;
  // Never on one processor, where the two threads would only take turns.
  const int threads =
      threadsAsked().value_or(kThreadByDefault && processorsAvailable() >= 2 ? 2 : 1);
  SchedulePlan plan;
  plan.handOffBlocks = threads >= 2 ? kHandOffBlocks : 0;
  plan.minimumBytes = kMinimumBytes;
  return plan;
}

#else

SchedulePlan schedulePlan() {
  if (gPlanInUse != nullptr) return *gPlanInUse;
  return SchedulePlan{};
}

#endif

void convertAtoms(const SchedulePlan& plan, AtomTypeTable& types, Extents& extents,
                  LineCount& counted, ValueTally* values) {
  ObjectLayout layout;
  Tally tally{types, extents, layout, values};
  std::size_t handOff = 0;
#if SPHERGEN_THREADED
  // A reading that could wait for another program (a FIFO, a terminal) goes without the
  // thread, which would hold back the object lines of the lines come so far; so does a
  // small file, which the thread would not convert sooner.
  const std::optional<std::uint64_t> fileSize = regularFileSize(kDataChannel);
  if (fileSize && *fileSize >= plan.minimumBytes) handOff = plan.handOffBlocks;
#else
  static_cast<void>(plan);
#endif
  convertLineByLine(tally, counted, handOff);
}

}  // namespace sg
