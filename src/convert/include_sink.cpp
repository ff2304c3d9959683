// The include sink (convert/line_road.h): on the calling thread alone, or with a thread
// beside it that makes the include file's write requests.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "convert/call_sites.h"
#include "convert/line_road.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"

namespace sg {

// The thread beside and what it shares with the calling thread. The lines are laid out in
// a ring of kSlots slots of `groupBlocks` blocks each (and room for a line past them); a
// full slot is handed to the thread, which writes it, one request a block, while the
// calling thread fills the next. Slot j % kSlots holds hand-off j. Under `mutex`: handed,
// written, stopping and the failure; the calling thread touches a slot only while no
// hand-off of it is pending, the thread only while one is.
struct WriteBehind {
  // One slot in the filling, two in the thread's hands: the calling thread waits only when
  // the thread is two hand-offs behind.
  static constexpr std::size_t kSlots = 3;
  // Room past a slot's blocks for the line that passes their end.
  static constexpr std::size_t kLineRoom = 16 * 1024;

  WriteBehind(std::size_t blocks, const LineCount& lineCount, ValueTally* lineValues,
              LineCount& runCount)
      : groupBlocks(blocks), count(lineCount), values(lineValues), counted(runCount) {
    for (std::size_t s = 0; s < kSlots; ++s) {
      slots[s] = std::make_unique<char[]>(groupBlocks * kFileBlockSize + kLineRoom);
      marks[s].resize(groupBlocks);
    }
  }

  char* slot(std::uint64_t handOff) { return slots[handOff % kSlots].get(); }

  // The thread: each hand-off in turn, until one fails or the sink stops it.
  void run() {
    for (;;) {
      std::uint64_t job = 0;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || written < handed; });
        if (stopping) return;
        job = written;
      }
      std::size_t done = 0;
      WriteFault fault;
      const bool ok = writeBlocks(kIncludeChannel, slot(job), groupBlocks, done, fault);
      {
        const std::lock_guard lock(mutex);
        if (!ok) {
          failed = true;
          failedHandOff = job;
          failedBlock = done;
          failure = std::move(fault);
        }
        ++written;
      }
      drained.notify_one();
      if (!ok) return;
    }
  }

  // Waits until hand-off `job` is written, or one has failed; whether none failed.
  bool awaitWritten(std::uint64_t job) {
    std::unique_lock lock(mutex);
    drained.wait(lock, [&] { return failed || written > job; });
    return !failed;
  }

  void stop() {
    if (!thread.joinable()) return;
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_one();
    thread.join();
  }

  const std::size_t groupBlocks;
  const LineCount& count;
  ValueTally* const values;
  LineCount& counted;
  std::array<std::unique_ptr<char[]>, kSlots> slots;
  std::array<std::vector<LineMark>, kSlots> marks;  // by slot: the line that passed block k
  std::size_t passed = 0;                           // blocks of the filling slot passed

  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;     // the thread waits for a hand-off
  std::condition_variable drained;  // the calling thread, for a slot written
  std::uint64_t handed = 0;         // hand-offs made; the filling slot is hand-off `handed`
  std::uint64_t written = 0;        // hand-offs written (or failed)
  bool stopping = false;
  bool failed = false;
  std::uint64_t failedHandOff = 0;
  std::size_t failedBlock = 0;
  WriteFault failure;
  std::exception_ptr raised;  // the failure as the run's, once made
};

IncludeSink::IncludeSink() { room_ = objectLinesRoom(blockEnd_); }

IncludeSink::IncludeSink(std::size_t groupBlocks, const LineCount& count, ValueTally* values,
                         LineCount& counted) {
  if (groupBlocks == 0) {
    room_ = objectLinesRoom(blockEnd_);
    return;
  }
  try {
    auto behind = std::make_unique<WriteBehind>(groupBlocks, count, values, counted);
    const std::optional<std::size_t> taken = takeWaitingBytes(kIncludeChannel, behind->slot(0));
    if (taken) {
      try {
        behind->thread = std::thread([b = behind.get()] { b->run(); });
      } catch (const std::system_error&) {
        // Without the thread, the waiting bytes go back, and this thread writes.
        putWaitingBytes(kIncludeChannel, std::string_view(behind->slot(0), *taken));
        throw;
      }
      behind_ = std::move(behind);
      room_ = behind_->slot(0);
      waiting_ = *taken;
      blockEnd_ = kFileBlockSize;
      return;
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  room_ = objectLinesRoom(blockEnd_);
}

IncludeSink::~IncludeSink() {
  if (behind_) behind_->stop();
}

char* IncludeSink::ownRoom(std::size_t count) {
  if (own_.size() < count) own_.resize(count);
  return own_.data();
}

void IncludeSink::writeOwn(std::size_t count) {
  std::size_t written = 0;
  writeObjectLines(std::string_view(own_.data(), count), written);
}

void IncludeSink::passBlock() {
  if (!behind_) return handOn();
  WriteBehind& behind = *behind_;
  LineMark& mark = behind.marks[behind.handed % WriteBehind::kSlots][behind.passed];
  mark.count = behind.count;
  if (behind.values != nullptr) mark.values = *behind.values;
  if (++behind.passed < behind.groupBlocks) {
    blockEnd_ += kFileBlockSize;
  } else {
    handOff();
  }
}

void IncludeSink::handOn() {
  const std::size_t count = waiting_;
  waiting_ = 0;  // taken, also when the request fails
  std::size_t written = 0;
  writeObjectLinesInRoom(count, written);
  room_ = objectLinesRoom(blockEnd_);
}

// The filling slot's blocks to the thread, and the bytes past them to the start of the
// next slot, once the thread has written what that slot held.
void IncludeSink::handOff() {
  WriteBehind& behind = *behind_;
  const std::size_t full = behind.groupBlocks * kFileBlockSize;
  std::uint64_t next = 0;
  {
    const std::lock_guard lock(behind.mutex);
    next = ++behind.handed;
  }
  behind.wake.notify_one();
  if (next >= WriteBehind::kSlots && !behind.awaitWritten(next - WriteBehind::kSlots)) {
    raiseBehind();
  }
  char* const slot = behind.slot(next);
  // The slot's bytes were last read by the thread, on its own processor: taken back for
  // writing all at once, as a memset streams them, they cost less than one at a time as the
  // lines land on them (measured: the calling thread's user time as on one thread, against
  // up to half as much again).
  std::memset(slot, 0, full);
  std::memcpy(slot, room_ + full, waiting_ - full);
  room_ = slot;
  waiting_ -= full;
  behind.passed = 0;
  blockEnd_ = kFileBlockSize;
}

// The thread's failure as the run's: the channel discarded as the request's own flush
// would have, at the place and line of the line that passed the block's end, and the run's
// count and values as they stood after that line.
void IncludeSink::raiseBehind() {
  WriteBehind& behind = *behind_;
  behind.stop();
  const LineMark& mark =
      behind.marks[behind.failedHandOff % WriteBehind::kSlots][behind.failedBlock];
  if (!behind.raised) {
    room_ = nullptr;
    try {
      atSite(sites::kWriteObjectLine,
             [&] { raiseWriteFault(kIncludeChannel, std::move(behind.failure)); });
    } catch (...) {
      behind.raised = failureAtLine(mark.count.lines);
    }
  }
  behind.counted = mark.count;
  if (behind.values != nullptr) *behind.values = mark.values;
  std::rethrow_exception(behind.raised);
}

void IncludeSink::finish() {
  if (behind_) return finishBehind();
  if (waiting_ == 0) return;
  const std::size_t count = waiting_;
  waiting_ = 0;
  std::size_t written = 0;
  writeObjectLinesInRoom(count, written);
}

// The thread's hand-offs written, then the filling slot's full blocks by this thread, each
// failing as the thread's would, and what is left to the include channel.
void IncludeSink::finishBehind() {
  WriteBehind& behind = *behind_;
  if (behind.raised) raiseBehind();
  if (behind.handed > 0 && !behind.awaitWritten(behind.handed - 1)) raiseBehind();
  behind.stop();
  for (std::size_t block = 0; block < behind.passed; ++block) {
    std::size_t done = 0;
    if (!writeBlocks(kIncludeChannel, room_ + block * kFileBlockSize, 1, done, behind.failure)) {
      behind.failed = true;
      behind.failedHandOff = behind.handed;
      behind.failedBlock = block;
      raiseBehind();
    }
  }
  const std::size_t sent = behind.passed * kFileBlockSize;
  putWaitingBytes(kIncludeChannel, std::string_view(room_ + sent, waiting_ - sent));
  behind_.reset();
  room_ = nullptr;
  waiting_ = 0;
}

}  // namespace sg
