#include "convert/pipeline.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/atom_reader.h"
#include "convert/call_sites.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"

#ifndef SPHERGEN_PIPELINE
#define SPHERGEN_PIPELINE 1
#endif

#if SPHERGEN_PIPELINE
#include <sched.h>

#include <condition_variable>
#include <memory>
#include <mutex>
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

void plainLoop(LineReading& reading, IncludeWriter& writer, AtomTypeTable& types,
               Extents& extents) {
  forEachAtom(kDataChannel, reading,
              [&](const AtomRecord& atom) { convertAtom(atom, writer, types, extents); });
}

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

// The reading thread and the converter's own take two threads; the rest lay lines out.
// Below three threads there is no one to share the work with.
constexpr int kThreadsBesideWorkers = 2;
// Six workers lay lines out about as fast as one thread reads them.
constexpr int kDefaultThreads = 8;

}  // namespace

void usePipelinePlan(const PipelinePlan* plan) { gPlanInUse = plan; }

#if SPHERGEN_PIPELINE

namespace {

int processorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// ---- Batches ----------------------------------------------------------------------------

enum class LineKind : std::uint8_t {
  Other,  // no atom line: nothing to do
  Atom,   // values read and object line laid out
  Again,  // the worker could not finish it: done again in the plain way
};

// What a worker made of a line.
struct LaidLine {
  AtomRecord atom;
  std::uint32_t laidEnd = 0;  // where its object line ends in the laid bytes (CR LF included)
  LineKind kind = LineKind::Other;
};

enum class ReadingEnd : std::uint8_t { Continues, Ended, Failed };

// A line's end in the batch's text, with the flag that it held a line feed.
constexpr std::uint32_t kHeldLineFeed = 0x8000'0000u;

// The laid object lines of a batch, one after another; grown when a line needs more room.
struct LaidBytes {
  std::vector<char> bytes;
  std::size_t used = 0;

  char* room(std::size_t count) {
    if (bytes.size() - used < count) bytes.resize(std::max(bytes.size() * 2, used + count));
    return bytes.data() + used;
  }
};

// Consecutive lines of the data file, copied out of the channel's block, and how the
// reading went on after them; then what the worker made of them. The reading thread writes
// the first part and the worker the second, each in arrays of its own, so that neither
// writes where the other reads: the batches pass between processors, and a store to a
// cache line that another processor holds waits for it. A batch allocates nothing once its
// storage has grown.
struct Batch {
  Batch(std::size_t maxLines, std::size_t maxBytes)
      : textRoom(maxBytes + kMaxTextLength),
        text(std::make_unique_for_overwrite<char[]>(textRoom)),
        lineStarts(std::make_unique_for_overwrite<std::uint32_t[]>(maxLines)),
        lineEnds(std::make_unique_for_overwrite<std::uint32_t[]>(maxLines)),
        laidLines(std::make_unique_for_overwrite<LaidLine[]>(maxLines)) {}

  // The reading's part.
  std::size_t textRoom;
  std::unique_ptr<char[]> text;  // the lines' texts, in order, some with their line ends
  std::unique_ptr<std::uint32_t[]> lineStarts;
  std::unique_ptr<std::uint32_t[]> lineEnds;  // with kHeldLineFeed for a line that held one
  std::size_t lineCount = 0;
  std::size_t textUsed = 0;
  // The reading's count before the first line, and after the last: where the plain loop
  // would stand.
  std::uint64_t firstLineNumber = 0;
  std::uint64_t firstUnixLines = 0;
  std::uint64_t endLineNumber = 0;
  std::uint64_t endUnixLines = 0;
  CallSite endSite{0, 0};
  ReadingEnd end = ReadingEnd::Continues;
  std::exception_ptr failure;  // a reading that failed: what it raised, and its note
  std::string failureNote;

  // The worker's part.
  std::unique_ptr<LaidLine[]> laidLines;
  LaidBytes laid;

  std::string_view lineText(std::size_t i) const {
    return {text.get() + lineStarts[i], (lineEnds[i] & ~kHeldLineFeed) - lineStarts[i]};
  }
};

struct LineCount {
  std::uint64_t lineNumber = 0;
  std::uint64_t unixLines = 0;
};

// Reads the next lines of the data file into `batch` until it is full or the reading ends,
// counting them in `count` as the plain loop counts them in its LineReading; `line` holds a
// line that does not lie whole in the channel's block. A failure is kept in the batch.
void readBatch(Batch& batch, const PipelinePlan& plan, Text& line, LineCount& count) {
  batch.lineCount = 0;
  batch.textUsed = 0;
  batch.firstLineNumber = count.lineNumber;
  batch.firstUnixLines = count.unixLines;
  batch.end = ReadingEnd::Continues;
  batch.failure = nullptr;
  try {
    while (batch.lineCount < plan.batchLines && batch.textUsed < plan.batchBytes) {
      // The usual lines, whole in the block, many at a time; then one line the other way.
      const std::size_t taken = takeLinesInBlock(
          kDataChannel,
          LinesTaken{batch.text.get() + batch.textUsed, batch.textRoom - batch.textUsed,
                     batch.lineStarts.get() + batch.lineCount,
                     batch.lineEnds.get() + batch.lineCount, plan.batchLines - batch.lineCount,
                     static_cast<std::uint32_t>(batch.textUsed)},
          sites::kReadLine);
      if (taken > 0) {
        batch.lineCount += taken;
        batch.textUsed = batch.lineEnds[batch.lineCount - 1] + 2;
        count.lineNumber += taken;
        continue;
      }
      ++count.lineNumber;
      const std::optional<LineRead> read = nextLine(kDataChannel, line, kDataLineSites);
      if (!read) {
        batch.end = ReadingEnd::Ended;
        break;
      }
      std::uint32_t flag = 0;
      if (heldLineFeed(*read)) {
        ++count.unixLines;
        flag = kHeldLineFeed;
      }
      std::memcpy(batch.text.get() + batch.textUsed, read->text.data(), read->text.size());
      batch.lineStarts[batch.lineCount] = static_cast<std::uint32_t>(batch.textUsed);
      batch.textUsed += read->text.size();
      batch.lineEnds[batch.lineCount++] = static_cast<std::uint32_t>(batch.textUsed) | flag;
    }
  } catch (...) {
    batch.end = ReadingEnd::Failed;
    batch.failure = std::current_exception();
    batch.failureNote = notedFailure();
  }
  batch.endLineNumber = count.lineNumber;
  batch.endUnixLines = count.unixLines;
  batch.endSite = lastCallSite();
}

// The sink of a worker's layouts: the batch's laid bytes.
void appendLaid(void* target, std::string_view bytes) {
  auto& laid = *static_cast<LaidBytes*>(target);
  std::copy(bytes.begin(), bytes.end(), laid.room(bytes.size()));
  laid.used += bytes.size();
}

void endLaidLine(void* target) { appendLaid(target, "\r\n"); }

bool layInLaid(void* target, std::size_t room, LayLine lay, const void* context) {
  auto& laid = *static_cast<LaidBytes*>(target);
  char* const out = laid.room(room + 2);
  const std::size_t length = lay(context, out);
  if (length == 0) return false;
  out[length] = '\r';
  out[length + 1] = '\n';
  laid.used += length + 2;
  return true;
}

// A worker's part: each line's values read and its object line laid out. A line whose
// reading or layout fails is left to be done again, where its failure is raised in turn.
void layBatch(Batch& batch, ObjectLayout& layout) {
  batch.laid.used = 0;
  const OutputSink sink{&appendLaid, &endLaidLine, &batch.laid, &layInLaid};
  for (std::size_t i = 0; i < batch.lineCount; ++i) {
    LaidLine& laid = batch.laidLines[i];
    const std::size_t start = batch.laid.used;
    try {
      if (!readAtomLine(batch.lineText(i), laid.atom)) {
        laid.kind = LineKind::Other;
        continue;
      }
      layObjectLine(layout, laid.atom, sink);
      laid.kind = LineKind::Atom;
    } catch (...) {
      laid.kind = LineKind::Again;
      batch.laid.used = start;
      // A layout that stopped half way may hold bytes of its own: the next starts afresh.
      layout = ObjectLayout{};
    }
    laid.laidEnd = static_cast<std::uint32_t>(batch.laid.used);
  }
}

// The converter's part: the batch's lines in turn, as the plain loop handles them right
// after each is read, with `reading` where the plain loop would have it; then the reading's
// end, or its failure raised.
void writeBatch(Batch& batch, LineReading& reading, IncludeWriter& writer, AtomTypeTable& types,
                Extents& extents) {
  std::uint64_t unixLines = batch.firstUnixLines;
  std::size_t laidStart = 0;
  for (std::size_t i = 0; i < batch.lineCount; ++i) {
    const LaidLine& laid = batch.laidLines[i];
    if ((batch.lineEnds[i] & kHeldLineFeed) != 0) ++unixLines;
    if (laid.kind == LineKind::Other) continue;
    reading.lineNumber = batch.firstLineNumber + i + 1;
    reading.unixLines = unixLines;
    if (laid.kind == LineKind::Atom) {
      noteCallSite(sites::kClassify);
      const int typeIndex = classifyType(types, laid.atom.typeValue);
      noteCallSite(sites::kWriteObjectLine);
      writeLaidObjectLine(writer, batch.laid.bytes.data() + laidStart, laid.laidEnd - laidStart,
                          typeIndex);
      laidStart = laid.laidEnd;
      widenExtents(extents, laid.atom.x, laid.atom.y, laid.atom.z, laid.atom.radius);
      continue;
    }
    noteCallSite(sites::kReadLine);
    AtomRecord atom;
    if (readAtomLine(batch.lineText(i), atom)) convertAtom(atom, writer, types, extents);
  }
  reading.lineNumber = batch.endLineNumber;
  reading.unixLines = batch.endUnixLines;
  noteCallSite(batch.endSite);
  if (batch.end == ReadingEnd::Failed) {
    noteFailure(batch.failureNote);
    std::rethrow_exception(batch.failure);
  }
}

// ---- Threads ----------------------------------------------------------------------------

// The batches in a ring, and the threads that pass them on: the reading thread fills batch
// s (the s-th of the run, from 0) in slot s % slots once the converter has written batch
// s - slots; the workers take the filled batches in order; the converter writes batch s
// once it is laid out, laying it out itself when no worker has taken it yet. Each batch is
// in the hands of one thread at a time; the counters say whose, under the one mutex.
class Pipeline {
 public:
  Pipeline(const PipelinePlan& plan, Text& line, LineCount count)
      : plan_(plan), line_(line), count_(count) {
    const std::size_t slots = static_cast<std::size_t>(plan.workers) + 4;
    batches_.resize(slots);
    laid_.assign(slots, false);
    batches_[0] = std::make_unique<Batch>(plan.batchLines, plan.batchBytes);
  }

  ~Pipeline() { stopThreads(); }

  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void run(LineReading& reading, IncludeWriter& writer, AtomTypeTable& types, Extents& extents) {
    Batch& first = *batches_[0];
    readBatch(first, plan_, line_, count_);
    if (first.end != ReadingEnd::Continues || !startThreads()) {
      runOnOneThread(first, reading, writer, types, extents);
      return;
    }
    for (std::uint64_t s = 0;; ++s) {
      Batch& batch = takeLaid(s);
      writeBatch(batch, reading, writer, types, extents);
      const bool last = batch.end != ReadingEnd::Continues;
      {
        const std::lock_guard lock(mutex_);
        written_ = s + 1;
      }
      slotFree_.notify_one();
      if (last) return;
    }
  }

 private:
  Batch& slot(std::uint64_t s) { return *batches_[s % batches_.size()]; }

  // Without threads (a first batch that holds the whole file, or no thread to be had):
  // batch after batch in the one slot, by this thread alone.
  void runOnOneThread(Batch& batch, LineReading& reading, IncludeWriter& writer,
                      AtomTypeTable& types, Extents& extents) {
    for (;;) {
      layBatch(batch, layout_);
      writeBatch(batch, reading, writer, types, extents);
      if (batch.end != ReadingEnd::Continues) return;
      readBatch(batch, plan_, line_, count_);
    }
  }

  // The workers first, then the reading thread; false, with no thread left running, when
  // the reading thread cannot be had (then this thread goes on alone). Workers that cannot
  // be had are done without.
  bool startThreads() {
    for (std::size_t s = 1; s < batches_.size(); ++s) {
      batches_[s] = std::make_unique<Batch>(plan_.batchLines, plan_.batchBytes);
    }
    try {
      for (int i = 0; i < plan_.workers; ++i) workers_.emplace_back([this] { layOut(); });
    } catch (const std::system_error&) {
      if (workers_.empty()) return false;
    }
    try {
      reader_ = std::thread([this] { readAhead(); });
    } catch (const std::system_error&) {
      stopThreads();
      return false;
    }
    const std::lock_guard lock(mutex_);
    filled_ = 1;
    workReady_.notify_one();
    return true;
  }

  void stopThreads() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    workReady_.notify_all();
    slotFree_.notify_all();
    batchLaid_.notify_all();
    if (reader_.joinable()) reader_.join();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    stopping_ = false;
  }

  // The reading thread: batch 1 on (the converter read batch 0), until the reading ends.
  void readAhead() {
    for (std::uint64_t s = 1;; ++s) {
      {
        std::unique_lock lock(mutex_);
        slotFree_.wait(lock, [&] { return stopping_ || s - written_ < batches_.size(); });
        if (stopping_) return;
      }
      Batch& batch = slot(s);
      readBatch(batch, plan_, line_, count_);
      {
        const std::lock_guard lock(mutex_);
        filled_ = s + 1;
      }
      workReady_.notify_one();
      if (batch.end != ReadingEnd::Continues) return;
    }
  }

  // A worker: the next filled batch that nobody has taken, until the pipeline stops.
  void layOut() {
    ObjectLayout layout;
    for (;;) {
      std::uint64_t s = 0;
      {
        std::unique_lock lock(mutex_);
        workReady_.wait(lock, [&] { return stopping_ || taken_ < filled_; });
        if (stopping_) return;
        s = taken_++;
      }
      layBatch(slot(s), layout);
      {
        const std::lock_guard lock(mutex_);
        laid_[s % batches_.size()] = true;
      }
      batchLaid_.notify_one();
    }
  }

  // Batch s laid out, by a worker or, when none has taken it yet, by this thread.
  Batch& takeLaid(std::uint64_t s) {
    const std::size_t at = s % batches_.size();
    std::unique_lock lock(mutex_);
    for (;;) {
      if (laid_[at]) break;
      if (taken_ == s && filled_ > s) {
        ++taken_;
        lock.unlock();
        layBatch(slot(s), layout_);
        lock.lock();
        break;
      }
      batchLaid_.wait(lock);
    }
    laid_[at] = false;
    return slot(s);
  }

  const PipelinePlan& plan_;
  Text& line_;       // the reading's storage for a line out of the block
  LineCount count_;  // the reading's count, the reading thread's once it runs
  ObjectLayout layout_;
  std::vector<std::unique_ptr<Batch>> batches_;

  std::mutex mutex_;
  std::condition_variable workReady_;  // workers wait: a filled batch, or the stop
  std::condition_variable batchLaid_;  // the converter waits: a batch laid out
  std::condition_variable slotFree_;   // the reading thread waits: a slot written out
  std::vector<bool> laid_;             // by slot: laid out and not yet written
  std::uint64_t filled_ = 0;           // batches read
  std::uint64_t taken_ = 0;            // batches taken for layout
  std::uint64_t written_ = 0;          // batches written: their slots are free
  bool stopping_ = false;

  std::vector<std::thread> workers_;
  std::thread reader_;
};

}  // namespace

PipelinePlan pipelinePlan() {
  if (gPlanInUse != nullptr) return *gPlanInUse;
  const int threads = threadsAsked().value_or(std::min(processorsAvailable(), kDefaultThreads));
  PipelinePlan plan;
  plan.workers = std::max(threads - kThreadsBesideWorkers, 0);
  return plan;
}

void convertAtoms(const PipelinePlan& plan, LineReading& reading, IncludeWriter& writer,
                  AtomTypeTable& types, Extents& extents) {
  // A reading that could wait for another program (a FIFO, a terminal) stays on this
  // thread: a run that stops must never wait for a reading thread first.
  if (plan.workers <= 0 || !onRegularFile(kDataChannel)) {
    plainLoop(reading, writer, types, extents);
    return;
  }
  PipelinePlan shape = plan;
  // A batch's text is at most batchBytes and one line more, its ends 31-bit numbers.
  shape.batchBytes = std::clamp<std::size_t>(plan.batchBytes, 1, std::size_t{1} << 24);
  shape.batchLines = std::clamp<std::size_t>(plan.batchLines, 1, 65536);
  Pipeline pipeline(shape, reading.line, LineCount{reading.lineNumber, reading.unixLines});
  pipeline.run(reading, writer, types, extents);
}

#else

PipelinePlan pipelinePlan() {
  if (gPlanInUse != nullptr) return *gPlanInUse;
  static_cast<void>(threadsAsked);
  return PipelinePlan{};
}

// A build without threads: the plain loop, whatever the plan.
void convertAtoms(const PipelinePlan&, LineReading& reading, IncludeWriter& writer,
                  AtomTypeTable& types, Extents& extents) {
  plainLoop(reading, writer, types, extents);
}

#endif

}  // namespace sg
