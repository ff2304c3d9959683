#include "convert/schedule.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>

#include "convert/include_writer.h"
#include "services/files/channels.h"

#ifndef SPHERGEN_THREADED
#define SPHERGEN_THREADED 1
#endif

#if SPHERGEN_THREADED
#include <sched.h>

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

// The inline schedule: one batch, each stage on it in turn, until the reading ends or a
// failure stops the run, raised in line order: a failed request for the lines before a
// failing line first, then that line's failure, then the reading's.
void convertInline(const BatchSize& size, Tally& tally, LineCount& counted) {
  Batch batch(size);
  Text line;
  LineCount count;
  for (;;) {
    cutLines(batch, size, line, count);
    layOutLines(batch, tally.layout, tally.known);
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
    }
    if (!failure) failure = batch.readFailure;
    if (failure) {
      counted = countAt(batch, failedLine(failure));
      std::rethrow_exception(failure);
    }
    if (batch.last) {
      counted = batch.after;
      return;
    }
  }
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

// The reading thread, the writing thread and the calling thread take three threads; the
// rest lay lines out. Below four threads there is no one to share the work with.
constexpr int kThreadsBesideWorkers = 3;
// The smallest data file for threads: at 2 MiB the inline schedule was still a little
// faster, at 4 MiB the threads about as fast.
constexpr std::uint64_t kMinimumBytes = 4 * 1024 * 1024;
// Six workers lay lines out about as fast as one thread reads them.
constexpr int kDefaultThreads = 9;

int processorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// Batches in the ring beyond one for each worker, for the reading thread to cut ahead: when
// a thread is held up by the machine's other work, the others go on for as long as the ring
// lasts.
constexpr std::size_t kBatchesBeyondWorkers = 16;

// The threaded schedule. Batch s (the s-th of the run, from 0) lies at place s % N of a
// ring of N batches, and passes through the stages in turn: the reading thread cuts it once
// batch s - N is written, a worker (or the calling thread, when none has taken it yet) lays
// it out, the calling thread numbers it, and the writing thread writes it, which frees its
// place. Each batch is in the hands of one thread at a time; the counts of batches that
// have passed each stage, under one mutex, hand them on, and a thread with nothing to do
// sleeps on its stage's condition variable.
class ThreadedSchedule {
 public:
  // `known`: the slots that the workers look up, numbered by the calling thread.
  ThreadedSchedule(const SchedulePlan& plan, const KnownSlots& known)
      : plan_(plan), known_(known) {}
  ~ThreadedSchedule() { stop(); }
  ThreadedSchedule(const ThreadedSchedule&) = delete;
  ThreadedSchedule& operator=(const ThreadedSchedule&) = delete;

  // Makes the ring and starts the threads, the reading thread last, so that nothing is read
  // before every thread runs; false, with every thread stopped and nothing read, when a
  // thread or the memory cannot be had.
  bool start() {
    try {
      const std::size_t places = static_cast<std::size_t>(plan_.workers) + kBatchesBeyondWorkers;
      for (std::size_t p = 0; p < places; ++p)
        ring_.push_back(std::make_unique<Batch>(plan_.batch));
      laidOut_.assign(places, false);
      // The workers' layouts are made here, so that their storage comes from this thread's
      // memory rather than from a pool of each worker's own.
      layouts_.resize(static_cast<std::size_t>(plan_.workers));
      threads_.reserve(layouts_.size() + 2);
      for (ObjectLayout& layout : layouts_)
        threads_.emplace_back([this, &layout] { layOut(layout); });
      threads_.emplace_back([this] { writeBehind(); });
      threads_.emplace_back([this] { readAhead(); });
      return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    stop();
    return false;
  }

  void run(Tally& tally, LineCount& counted) {
    for (std::uint64_t s = 0;; ++s) {
      Batch& batch = at(s);
      bool layHere = false;
      {
        std::unique_lock lock(mutex_);
        laidCv_.wait(
            lock, [&] { return laidOut_[place(s)] || writeFailure_ || (taken_ == s && cut_ > s); });
        if (writeFailure_) raiseWriteFailure(lock, counted);
        if (laidOut_[place(s)]) {
          laidOut_[place(s)] = false;
        } else {
          taken_ = s + 1;
          layHere = true;
        }
      }
      if (layHere) layOutLines(batch, tally.layout, tally.known);
      std::exception_ptr failure;
      try {
        numberLines(batch, tally);
      } catch (...) {
        failure = std::current_exception();
      }
      if (!failure) failure = batch.readFailure;
      // Once handed on, the batch is the writing thread's and then the reading thread's:
      // what this thread needs of it is taken first.
      const bool last = failure || batch.last;
      const LineCount end = failure ? countAt(batch, failedLine(failure)) : batch.after;
      {
        const std::lock_guard lock(mutex_);
        numbered_ = s + 1;
      }
      numberedCv_.notify_one();
      if (last) {
        // The lines before the end are written first, and a failed request among them is
        // the failure.
        std::unique_lock lock(mutex_);
        writtenCv_.wait(lock, [&] { return written_ > s || writeFailure_; });
        if (writeFailure_) raiseWriteFailure(lock, counted);
        counted = end;
        if (failure) std::rethrow_exception(failure);
        return;
      }
    }
  }

 private:
  std::size_t place(std::uint64_t s) const { return static_cast<std::size_t>(s % ring_.size()); }
  Batch& at(std::uint64_t s) { return *ring_[place(s)]; }

  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    cutCv_.notify_all();
    numberedCv_.notify_all();
    writtenCv_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

  // The writing thread's failure, raised here: the batch it failed on is the one after the
  // batches written, which no thread takes again.
  [[noreturn]] void raiseWriteFailure(std::unique_lock<std::mutex>& lock, LineCount& counted) {
    const std::exception_ptr failure = writeFailure_;
    const std::uint64_t s = written_;
    lock.unlock();
    counted = countAt(at(s), failedLine(failure));
    std::rethrow_exception(failure);
  }

  // The reading thread: each batch once its place is free, until the reading ends.
  void readAhead() {
    for (std::uint64_t s = 0;; ++s) {
      {
        std::unique_lock lock(mutex_);
        writtenCv_.wait(lock, [&] { return stopping_ || s - written_ < ring_.size(); });
        if (stopping_) return;
      }
      Batch& batch = at(s);
      cutLines(batch, plan_.batch, line_, count_);
      const bool last = batch.last;
      {
        const std::lock_guard lock(mutex_);
        cut_ = s + 1;
      }
      cutCv_.notify_one();
      laidCv_.notify_one();  // the calling thread may lay it out itself
      if (last) return;
    }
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
      {
        const std::lock_guard lock(mutex_);
        laidOut_[place(s)] = true;
      }
      laidCv_.notify_one();
    }
  }

  // The writing thread: each batch once it is numbered, in order, until the schedule stops
  // or a request fails (kept for the calling thread to raise).
  void writeBehind() {
    for (std::uint64_t s = 0;; ++s) {
      {
        std::unique_lock lock(mutex_);
        numberedCv_.wait(lock, [&] { return stopping_ || numbered_ > s; });
        if (stopping_) return;
      }
      try {
        writeLines(at(s));
      } catch (...) {
        {
          const std::lock_guard lock(mutex_);
          writeFailure_ = std::current_exception();
        }
        laidCv_.notify_one();
        writtenCv_.notify_all();
        return;
      }
      {
        const std::lock_guard lock(mutex_);
        written_ = s + 1;
      }
      writtenCv_.notify_all();  // the reading thread, and the calling thread at the end
    }
  }

  const SchedulePlan& plan_;
  const KnownSlots& known_;
  std::vector<std::unique_ptr<Batch>> ring_;
  std::vector<ObjectLayout> layouts_;  // the workers', one each
  std::vector<std::thread> threads_;
  Text line_;        // the reading thread's storage for a line out of the block
  LineCount count_;  // the reading thread's count

  std::mutex mutex_;
  // Under mutex_: the batches that have passed each stage, and the end.
  std::uint64_t cut_ = 0;
  std::uint64_t taken_ = 0;    // taken for their layout
  std::vector<bool> laidOut_;  // by place: laid out, not yet numbered
  std::uint64_t numbered_ = 0;
  std::uint64_t written_ = 0;
  std::exception_ptr writeFailure_;
  bool stopping_ = false;
  std::condition_variable cutCv_;       // the workers wait for a batch cut
  std::condition_variable laidCv_;      // the calling thread, for the next batch laid out
  std::condition_variable numberedCv_;  // the writing thread, for the next batch numbered
  std::condition_variable writtenCv_;   // the reading thread for a free place; the end
};

}  // namespace

SchedulePlan schedulePlan() {
  if (gPlanInUse != nullptr) return *gPlanInUse;
  const int threads = threadsAsked().value_or(std::min(processorsAvailable(), kDefaultThreads));
  SchedulePlan plan;
  plan.workers = std::max(threads - kThreadsBesideWorkers, 0);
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
                  LineCount& counted) {
  // A batch's text is at most its size and one line more, its ends 31-bit numbers.
  BatchSize size{std::clamp<std::size_t>(plan.batch.lines, 1, 65536),
                 std::clamp<std::size_t>(plan.batch.bytes, 1, std::size_t{1} << 24)};
  KnownSlots known;
  ObjectLayout layout;
  Tally tally{types, extents, known, layout};
  // A reading that could wait for another program (a FIFO, a terminal) goes a line at a
  // time, as each line comes; a small file goes inline, which the threads would not
  // convert sooner.
  const std::optional<std::uint64_t> fileSize = regularFileSize(kDataChannel);
  if (!fileSize) {
    convertInline(BatchSize{1, 1}, tally, counted);
    return;
  }
#if SPHERGEN_THREADED
  if (plan.workers > 0 && *fileSize >= plan.minimumBytes) {
    SchedulePlan shape = plan;
    shape.batch = size;
    ThreadedSchedule schedule(shape, known);
    if (schedule.start()) {
      schedule.run(tally, counted);
      return;
    }
  }
#endif
  convertInline(size, tally, counted);
}

}  // namespace sg
