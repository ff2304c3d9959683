#include "convert/pipeline.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "convert/atom_reader.h"
#include "convert/batch.h"
#include "convert/call_sites.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"

#ifndef SPHERGEN_PIPELINE
#define SPHERGEN_PIPELINE 1
#endif

#if SPHERGEN_PIPELINE
#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <atomic>
#include <bit>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#endif

namespace sg {

namespace {

const PipelinePlan* gPlanInUse = nullptr;

// The plain loop's work for one atom line, right after the line was read.
inline void convertAtom(const AtomRecord& atom, IncludeWriter& writer, AtomTypeTable& types,
                        Extents& extents) {
  noteCallSite(sites::kClassify);
  const int typeIndex = classifyType(types, atom.typeValue);
  noteCallSite(sites::kWriteObjectLine);
  writeObjectLine(writer, atom, typeIndex);
  widenExtents(extents, atom.x, atom.y, atom.z, atom.radius);
}

// Flattened: the line source, the reader and the writer are called from the threads' code
// too, and then the optimiser no longer inlines them here by itself.
[[gnu::flatten]] void plainLoop(LineReading& reading, IncludeWriter& writer, AtomTypeTable& types,
                                Extents& extents) {
  forEachAtom(kDataChannel, reading,
              [&](const AtomRecord& atom) { convertAtom(atom, writer, types, extents); });
}

}  // namespace

void usePipelinePlan(const PipelinePlan* plan) { gPlanInUse = plan; }

#if SPHERGEN_PIPELINE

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

// The reading thread, the writing thread and the converter's own take three threads; the
// rest lay lines out. Below four threads there is no one to share the work with.
constexpr int kThreadsBesideWorkers = 3;
// The smallest data file for threads (pipelinePlan): at 2 MiB the plain loop was still a
// little faster, at 4 MiB the threads about as fast, at 50 MiB three times as fast.
constexpr std::uint64_t kMinimumBytes = 4 * 1024 * 1024;
// Six workers lay lines out about as fast as one thread reads them.
constexpr int kDefaultThreads = 9;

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

// ---- Threads ----------------------------------------------------------------------------

// Batches beyond one for each worker, for the reading thread to fill ahead: when a thread
// is held up (the machine's other work takes its processor), the others go on for as long
// as the ring lasts. With 3, a 10^7-line file took 0.8-1.8 s, with 12 0.5-0.8 s, with 16
// to 20 0.4-0.55 s; each takes about 64 KiB.
constexpr std::size_t kSlotsBeyondWorkers = 16;

// Waiting for another thread. The threads hand each other a batch every few tens of
// microseconds, and waking a thread that sleeps takes about as long, so a thread that
// waits looks again for a short while before it sleeps; `signal` is what the thread that
// makes it ready changes (signalChange) when it is. Nothing is missed: a change made after
// the last look changes `signal` from the value that the sleep began with.
// The sleep and the wake-up. On Windows the system's own wait on an address: the atomic
// wait of MinGW's C++ library (GCC 12) keeps its sleepers in a pool of condition variables
// that can miss a wake-up (GCC bug 106183), and a run then never ends.
#ifdef _WIN32
void sleepWhileUnchanged(const std::atomic<std::uint32_t>& signal, std::uint32_t seen) {
  // The address is the atomic's own four bytes, which the wake-ups name too.
  ::WaitOnAddress(const_cast<std::atomic<std::uint32_t>*>(&signal), &seen, sizeof seen, INFINITE);
}
void wake(std::atomic<std::uint32_t>& signal, bool all) {
  if (all) {
    ::WakeByAddressAll(&signal);
  } else {
    ::WakeByAddressSingle(&signal);
  }
}
#else
void sleepWhileUnchanged(const std::atomic<std::uint32_t>& signal, std::uint32_t seen) {
  signal.wait(seen, std::memory_order_acquire);
}
void wake(std::atomic<std::uint32_t>& signal, bool all) {
  if (all) {
    signal.notify_all();
  } else {
    signal.notify_one();
  }
}
#endif

template <typename Ready>
void awaitReady(const std::atomic<std::uint32_t>& signal, Ready ready) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::microseconds kLookingTime{200};
  const Clock::time_point until = Clock::now() + kLookingTime;
  for (int look = 1;; ++look) {
    if (ready()) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (look % 64 == 0 && Clock::now() >= until) break;
  }
  for (;;) {
    const std::uint32_t seen = signal.load(std::memory_order_acquire);
    if (ready()) return;
    sleepWhileUnchanged(signal, seen);
  }
}

// Wakes one sleeping thread: each change readies one (a batch for one worker), and a woken
// thread that finds nothing to do looks and sleeps again. The stop wakes all.
void signalChange(std::atomic<std::uint32_t>& signal, bool wakeAll = false) {
  signal.fetch_add(1, std::memory_order_release);
  wake(signal, wakeAll);
}

// The batches in a ring, and the threads that pass them on: the reading thread fills batch
// s (the s-th of the run, from 0) in slot s % slots once batch s - slots is written; a
// worker takes the next filled batch that nobody has taken; the converter's thread takes
// batch s once it is laid out (laying it out itself when no worker has taken it yet) and
// hands its pieces to the writing thread, which writes them and so frees the slot. Each
// batch is in the hands of one thread at a time, handed on by the counters (release and
// acquire).
class Pipeline {
 public:
  Pipeline(const PipelinePlan& plan, Text& line, LineCount count)
      : plan_(plan),
        line_(line),
        count_(count),
        slots_(static_cast<std::size_t>(plan.workers) + kSlotsBeyondWorkers),
        batches_(slots_),
        laid_(std::make_unique<std::atomic<bool>[]>(slots_)) {
    batches_[0] = std::make_unique<Batch>(plan.batchLines, plan.batchBytes);
  }

  ~Pipeline() { stopThreads(); }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void run(LineReading& reading, AtomTypeTable& types, Extents& extents) {
    Batch& first = *batches_[0];
    readBatch(first, plan_, line_, count_);
    if (first.end != ReadingEnd::Continues || !startThreads()) {
      runOnOneThread(first, reading, types, extents);
      return;
    }
    for (std::uint64_t s = 0;; ++s) {
      Batch* const laid = takeLaid(s);
      if (laid == nullptr) raiseFailedWrite(reading);
      Batch& batch = *laid;
      // A failure here comes after the lines before it are written: the pieces made so far
      // go to the writing thread first, and a failed request among them is the failure.
      std::exception_ptr failure;
      try {
        BatchSequencer(batch, reading, layout_, types, extents, known_).sequence();
      } catch (...) {
        failure = std::current_exception();
      }
      // Once handed over, the batch is the writing thread's, and then the reading thread's:
      // what this thread needs of it is taken first. The last batch is never filled again.
      const bool last = failure || batch.end != ReadingEnd::Continues;
      toWrite_.store(s + 1, std::memory_order_release);
      signalChange(writeSignal_);
      if (last) {
        awaitWritten(s + 1, reading);
        if (failure) std::rethrow_exception(failure);
        BatchSequencer::end(batch, reading);
        return;
      }
      raiseFailedWrite(reading);
    }
  }

 private:
  Batch& slot(std::uint64_t s) { return *batches_[s % slots_]; }

  // Without threads (a first batch that holds the whole file, or no thread to be had):
  // batch after batch in the one slot, by this thread alone.
  void runOnOneThread(Batch& batch, LineReading& reading, AtomTypeTable& types, Extents& extents) {
    for (;;) {
      layBatch(batch, layout_, known_);
      std::exception_ptr failure;
      try {
        BatchSequencer(batch, reading, layout_, types, extents, known_).sequence();
      } catch (...) {
        failure = std::current_exception();
      }
      WriteFailure writeFailure;
      if (!writePieces(batch, writeFailure)) raiseWriteFailure(batch, writeFailure, reading);
      if (failure) std::rethrow_exception(failure);
      if (batch.end != ReadingEnd::Continues) {
        BatchSequencer::end(batch, reading);
        return;
      }
      readBatch(batch, plan_, line_, count_);
    }
  }

  // The writing thread: each batch's pieces once the converter has made them, in order,
  // until the last batch or a failed request (kept for the converter to raise).
  void writeBehind() {
    for (std::uint64_t s = 0;; ++s) {
      awaitReady(writeSignal_,
                 [&] { return stopping() || toWrite_.load(std::memory_order_acquire) > s; });
      if (stopping()) return;
      Batch& batch = slot(s);
      if (!writePieces(batch, writeFailure_)) {
        failedBatch_ = s;
        writeFailed_.store(true, std::memory_order_release);
        // The converter may be waiting for a batch that the reading thread cannot fill
        // while this batch's slot stays taken.
        signalChange(writtenSignal_);
        signalChange(laidSignal_);
        return;
      }
      const bool last = batch.end != ReadingEnd::Continues;
      written_.store(s + 1, std::memory_order_release);
      signalChange(freeSignal_);
      signalChange(writtenSignal_);
      if (last) return;
    }
  }

  // Waits until the writing thread has written batches up to `count` (not included), and
  // raises its failure if it met one.
  void awaitWritten(std::uint64_t count, LineReading& reading) {
    awaitReady(writtenSignal_, [&] {
      return writeFailed_.load(std::memory_order_acquire) ||
             written_.load(std::memory_order_acquire) >= count;
    });
    raiseFailedWrite(reading);
  }

  void raiseFailedWrite(LineReading& reading) {
    if (!writeFailed_.load(std::memory_order_acquire)) return;
    raiseWriteFailure(slot(failedBatch_), writeFailure_, reading);
  }

  // The workers first, then the reading thread; false, with no thread left running, when
  // the reading thread cannot be had (then this thread goes on alone). Workers that cannot
  // be had are done without.
  bool startThreads() {
    for (std::size_t s = 1; s < slots_; ++s) {
      batches_[s] = std::make_unique<Batch>(plan_.batchLines, plan_.batchBytes);
    }
    filled_.store(1, std::memory_order_release);
    try {
      // The workers' layouts are made here, so that their storage comes from this thread's
      // memory rather than from a pool of each worker's own.
      layouts_.resize(static_cast<std::size_t>(plan_.workers));
      for (ObjectLayout& layout : layouts_) {
        workers_.emplace_back([this, &layout] { layOut(layout); });
      }
    } catch (const std::system_error&) {
      if (workers_.empty()) return false;
    }
    try {
      writer_ = std::thread([this] { writeBehind(); });
      reader_ = std::thread([this] { readAhead(); });
    } catch (const std::system_error&) {
      stopThreads();
      return false;
    }
    return true;
  }

  void stopThreads() {
    stopping_.store(true, std::memory_order_release);
    signalChange(workSignal_, true);
    signalChange(freeSignal_, true);
    signalChange(writeSignal_, true);
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  bool stopping() const { return stopping_.load(std::memory_order_acquire); }

  // The reading thread: batch 1 on (the converter read batch 0), until the reading ends.
  void readAhead() {
    for (std::uint64_t s = 1;; ++s) {
      awaitReady(freeSignal_, [&] {
        return stopping() || s - written_.load(std::memory_order_acquire) < slots_;
      });
      if (stopping()) return;
      Batch& batch = slot(s);
      readBatch(batch, plan_, line_, count_);
      filled_.store(s + 1, std::memory_order_release);
      signalChange(workSignal_);
      if (batch.end != ReadingEnd::Continues) return;
    }
  }

  // Takes the next filled batch that nobody has taken; false when there is none.
  bool tryTake(std::uint64_t& s) {
    s = taken_.load(std::memory_order_relaxed);
    while (s < filled_.load(std::memory_order_acquire)) {
      if (taken_.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel)) return true;
    }
    return false;
  }

  void markLaid(std::uint64_t s) {
    laid_[s % slots_].store(true, std::memory_order_release);
    signalChange(laidSignal_);
  }

  // A worker: the next filled batch that nobody has taken, until the pipeline stops.
  void layOut(ObjectLayout& layout) {
    for (;;) {
      std::uint64_t s = 0;
      awaitReady(workSignal_, [&] { return stopping() || tryTake(s); });
      if (stopping()) return;
      layBatch(slot(s), layout, known_);
      markLaid(s);
    }
  }

  // Batch s laid out, by a worker or, when none has taken it yet, by this thread; null when
  // a request of the writing thread has failed meanwhile.
  Batch* takeLaid(std::uint64_t s) {
    std::atomic<bool>& laid = laid_[s % slots_];
    bool writeFailed = false;
    awaitReady(laidSignal_, [&] {
      if (laid.load(std::memory_order_acquire)) return true;
      if (writeFailed_.load(std::memory_order_acquire)) {
        writeFailed = true;
        return true;
      }
      std::uint64_t next = s;
      if (taken_.load(std::memory_order_relaxed) == s &&
          filled_.load(std::memory_order_acquire) > s &&
          taken_.compare_exchange_strong(next, s + 1, std::memory_order_acq_rel)) {
        layBatch(slot(s), layout_, known_);
        laid.store(true, std::memory_order_relaxed);
        return true;
      }
      return false;
    });
    if (writeFailed) return nullptr;
    laid.store(false, std::memory_order_relaxed);
    return &slot(s);
  }

  const PipelinePlan& plan_;
  Text& line_;       // the reading's storage for a line out of the block
  LineCount count_;  // the reading's count, the reading thread's once it runs
  ObjectLayout layout_;
  KnownSlots known_;
  std::size_t slots_;
  std::vector<std::unique_ptr<Batch>> batches_;
  std::unique_ptr<std::atomic<bool>[]> laid_;  // by slot: laid out, not yet written

  std::atomic<std::uint64_t> filled_{0};   // batches read
  std::atomic<std::uint64_t> taken_{0};    // batches taken for layout
  std::atomic<std::uint64_t> toWrite_{0};  // batches whose pieces are made
  std::atomic<std::uint64_t> written_{0};  // batches written: their slots are free
  std::atomic<bool> writeFailed_{false};   // the writing thread met a failed request:
  std::uint64_t failedBatch_ = 0;          // in this batch, as
  WriteFailure writeFailure_;              // this says (both set before writeFailed_)
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint32_t> workSignal_{0};     // changes when a batch is filled, or at the stop
  std::atomic<std::uint32_t> laidSignal_{0};     // when a batch is laid out
  std::atomic<std::uint32_t> freeSignal_{0};     // when a slot is free, or at the stop
  std::atomic<std::uint32_t> writeSignal_{0};    // when a batch's pieces are made, or the stop
  std::atomic<std::uint32_t> writtenSignal_{0};  // when a batch is written, or a request fails

  std::vector<ObjectLayout> layouts_;  // the workers', one each
  std::vector<std::thread> workers_;
  std::thread reader_;
  std::thread writer_;
};

}  // namespace

PipelinePlan pipelinePlan() {
  if (gPlanInUse != nullptr) return *gPlanInUse;
  const int threads = threadsAsked().value_or(std::min(processorsAvailable(), kDefaultThreads));
  PipelinePlan plan;
  plan.workers = std::max(threads - kThreadsBesideWorkers, 0);
  plan.minimumBytes = kMinimumBytes;
  return plan;
}

void convertAtoms(const PipelinePlan& plan, LineReading& reading, IncludeWriter& writer,
                  AtomTypeTable& types, Extents& extents) {
  // A reading that could wait for another program (a FIFO, a terminal) stays on this
  // thread: a run that stops must never wait for a reading thread first. So does a small
  // file, which the threads would not convert sooner.
  const std::optional<std::uint64_t> size = regularFileSize(kDataChannel);
  if (plan.workers <= 0 || !size || *size < plan.minimumBytes) {
    plainLoop(reading, writer, types, extents);
    return;
  }
  PipelinePlan shape = plan;
  // A batch's text is at most batchBytes and one line more, its ends 31-bit numbers.
  shape.batchBytes = std::clamp<std::size_t>(plan.batchBytes, 1, std::size_t{1} << 24);
  shape.batchLines = std::clamp<std::size_t>(plan.batchLines, 1, 65536);
  Pipeline pipeline(shape, reading.line, LineCount{reading.lineNumber, reading.unixLines});
  static_cast<void>(writer);  // the object lines are laid out here, not by the writer
  pipeline.run(reading, types, extents);
}

#else

PipelinePlan pipelinePlan() {
  if (gPlanInUse != nullptr) return *gPlanInUse;
  return PipelinePlan{};
}

// A build without threads: the plain loop, whatever the plan.
void convertAtoms(const PipelinePlan&, LineReading& reading, IncludeWriter& writer,
                  AtomTypeTable& types, Extents& extents) {
  plainLoop(reading, writer, types, extents);
}

#endif

}  // namespace sg
