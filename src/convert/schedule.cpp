#include "convert/schedule.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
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
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#endif

namespace sg {

namespace {

const SchedulePlan* gPlanInUse = nullptr;

// The end of a batch on either schedule, once it is laid out: numbered and written, and a
// failure raised in line order (a failed request for the lines before a failing line first,
// then that line's failure, then the reading's), `counted` through its line. Returns whether
// the batch was the last.
bool finishBatch(Batch& batch, Tally& tally, LineCount& counted) {
  std::exception_ptr failure;
  try {
    numberLines(batch, tally);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    writeLines(batch);
  } catch (...) {
    failure = std::current_exception();
    // The values told of are those of the lines handled before the write failed.
    if (tally.values != nullptr) tallyThrough(batch, failedLine(failure), *tally.values);
  }
  if (!failure) failure = batch.readFailure;
  if (failure) {
    counted = countAt(batch, failedLine(failure));
    std::rethrow_exception(failure);
  }
  counted = batch.after;
  return batch.last;
}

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

// The calling thread takes one of the threads; the rest lay lines out.
constexpr int kThreadsBesideWorkers = 1;
// The smallest data file for threads: at 2 MiB the inline schedule was still a little
// faster, at 4 MiB the threads about as fast.
constexpr std::uint64_t kMinimumBytes = 4 * 1024 * 1024;
// The default: inline on fewer processors than this, where the threads took as long or
// longer and more processor time; from there on, this many threads.
constexpr int kProcessorsForThreads = 8;
constexpr int kDefaultThreads = 6;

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

// Batches in the ring beyond one for each worker, for the calling thread to cut ahead while
// the workers lay out the ones before. With 64 KiB batches each takes about 330 KiB.
constexpr std::size_t kBatchesBeyondWorkers = 3;
// A thread that waits sleeps, and on a busy machine waking it can take as long as laying
// out a small batch, so the batches are large enough that the threads meet seldom.
constexpr BatchSize kThreadedBatch{4096, 64 * 1024};

// The threaded schedule: workers lay the batches out, and the calling thread does the rest,
// in order: it cuts them, numbers them and writes them. Batch s (the s-th of the run, from
// 0) lies at place s % N of a ring of N batches; the calling thread cuts it once batch s - N
// is written. A worker takes the next batch cut that nobody has taken. When the batch that
// the calling thread needs next is not laid out yet, it cuts further ahead while the ring
// has room, lays the next untaken batch out itself, or else sleeps until the worker is
// done. Each batch is in the hands of one thread at a time, handed on under one mutex.
class ThreadedSchedule {
 public:
  // `known`: the slots that the workers look up, numbered by the calling thread.
  ThreadedSchedule(const SchedulePlan& plan, const KnownSlots& known)
      : plan_(plan), known_(known) {}
  ~ThreadedSchedule() { stop(); }
  ThreadedSchedule(const ThreadedSchedule&) = delete;
  ThreadedSchedule& operator=(const ThreadedSchedule&) = delete;

  // Makes the ring and starts the workers; false, with every worker stopped, when a thread
  // or the memory cannot be had. Nothing is read before run().
  bool start() {
    try {
      const std::size_t places = static_cast<std::size_t>(plan_.workers) + kBatchesBeyondWorkers;
      for (std::size_t p = 0; p < places; ++p)
        ring_.push_back(std::make_unique<Batch>(plan_.batch));
      laidOut_.assign(places, false);
      // The workers' layouts are made here, so that their storage comes from this thread's
      // memory rather than from a pool of each worker's own.
      layouts_.resize(static_cast<std::size_t>(plan_.workers));
      workers_.reserve(layouts_.size());
      for (ObjectLayout& layout : layouts_)
        workers_.emplace_back([this, &layout] { layOut(layout); });
      return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    stop();
    return false;
  }

  void run(Tally& tally, LineCount& counted) {
    for (std::uint64_t s = 0;; ++s) {
      awaitLaidOut(s, tally);
      if (finishBatch(at(s), tally, counted)) return;
    }
  }

 private:
  std::size_t place(std::uint64_t s) const { return static_cast<std::size_t>(s % ring_.size()); }
  Batch& at(std::uint64_t s) { return *ring_[place(s)]; }

  // Waits until batch s is laid out, doing what else there is meanwhile: cutting further
  // ahead while the ring has room (batches before s are written, so it has room up to
  // batch s + N), else laying out the next batch that no worker has taken; it sleeps only
  // when there is nothing else to do.
  void awaitLaidOut(std::uint64_t s, Tally& tally) {
    std::unique_lock lock(mutex_);
    while (!laidOut_[place(s)]) {
      if (!readingEnded_ && cut_ < s + ring_.size()) {
        lock.unlock();
        cutNext();
        lock.lock();
      } else if (taken_ < cut_) {
        const std::uint64_t t = taken_++;
        lock.unlock();
        layOutLines(at(t), tally.layout, tally.known);
        lock.lock();
        laidOut_[place(t)] = true;
      } else {
        awaited_ = s;
        laidCv_.wait(lock, [&] { return laidOut_[place(s)]; });
        awaited_ = kNoBatch;
      }
    }
    laidOut_[place(s)] = false;
  }

  // Cuts the next batch into its place and hands it to the workers.
  void cutNext() {
    Batch& batch = at(cut_);
    cutLines(batch, plan_.batch, line_, count_);
    readingEnded_ = batch.last;
    {
      const std::lock_guard lock(mutex_);
      ++cut_;
    }
    cutCv_.notify_one();
  }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cutCv_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
  }

  // A worker: the next batch cut that nobody has taken, until the schedule stops.
  void layOut(ObjectLayout& layout) {
    for (;;) {
      std::uint64_t s = 0;
      {
        std::unique_lock lock(mutex_);
        cutCv_.wait(lock, [&] { return stopping_ || taken_ < cut_; });
        if (stopping_) return;
        s = taken_++;
      }
      layOutLines(at(s), layout, known_);
      bool awaited = false;
      {
        const std::lock_guard lock(mutex_);
        laidOut_[place(s)] = true;
        awaited = awaited_ == s;
      }
      if (awaited) laidCv_.notify_one();
    }
  }

  static constexpr std::uint64_t kNoBatch = ~std::uint64_t{0};

  const SchedulePlan& plan_;
  const KnownSlots& known_;
  std::vector<std::unique_ptr<Batch>> ring_;
  std::vector<ObjectLayout> layouts_;  // the workers', one each
  std::vector<std::thread> workers_;
  // The calling thread's: the reading's storage for a line out of the block, its count, and
  // whether it has cut the last batch.
  Text line_;
  LineCount count_;
  bool readingEnded_ = false;

  std::mutex mutex_;
  // Under mutex_ (cut_ is written by the calling thread alone, which may read it without).
  std::uint64_t cut_ = 0;             // batches cut
  std::uint64_t taken_ = 0;           // taken for their layout
  std::vector<bool> laidOut_;         // by place: laid out, not yet numbered
  std::uint64_t awaited_ = kNoBatch;  // the batch that the calling thread sleeps for
  bool stopping_ = false;
  std::condition_variable cutCv_;   // the workers wait for a batch cut
  std::condition_variable laidCv_;  // the calling thread, for the batch it needs
};

}  // namespace

SchedulePlan schedulePlan() {
  if (gPlanInUse != nullptr) return *gPlanInUse;
  const int threads =
      threadsAsked().value_or(processorsAvailable() >= kProcessorsForThreads ? kDefaultThreads : 1);
  SchedulePlan plan;
  plan.workers = std::max(threads - kThreadsBesideWorkers, 0);
  plan.batch = kThreadedBatch;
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
  KnownSlots known;
  ObjectLayout layout;
  Tally tally{types, extents, known, layout, values};
  // A reading that could wait for another program (a FIFO, a terminal) goes a line at a
  // time, as each line comes; a small file goes inline, which the threads would not
  // convert sooner.
  const std::optional<std::uint64_t> fileSize = regularFileSize(kDataChannel);
  if (!fileSize) {
    convertLineByLine(tally, counted);
    return;
  }
#if SPHERGEN_THREADED
  if (plan.workers > 0 && *fileSize >= plan.minimumBytes) {
    // A batch's text is at most its size and one line more, its ends 31-bit numbers.
    SchedulePlan shape = plan;
    shape.batch = {std::clamp<std::size_t>(plan.batch.lines, 1, 65536),
                   std::clamp<std::size_t>(plan.batch.bytes, 1, std::size_t{1} << 24)};
    ThreadedSchedule schedule(shape, known);
    if (schedule.start()) {
      schedule.run(tally, counted);
      return;
    }
  }
#endif
  convertLineByLine(tally, counted);
}

}  // namespace sg
