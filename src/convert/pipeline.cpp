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

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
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
  std::int16_t slot = -1;     // its type's slot when the worker found it known, else -1
  LineKind kind = LineKind::Other;
};

enum class ReadingEnd : std::uint8_t { Continues, Ended, Failed };

// Lines taken from the block may end this far past a batch's size.
constexpr std::size_t kLineOverBatch = 256;

// A line's end in the batch's text, with the flag that it held a line feed.
constexpr std::uint32_t kHeldLineFeed = 0x8000'0000u;

// A piece of a batch's laid bytes that goes to the include file in one piece: the laid
// bytes [from, to), the lines [firstLine, endLine) of the batch whose bytes they are.
struct Piece {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::uint32_t firstLine = 0;
  std::uint32_t endLine = 0;
};

// The laid object lines of a batch, one after another; grown when a line needs more room.
// Not zero-filled: only what the layouts wrote is read, and untouched room takes no memory.
struct LaidBytes {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::size_t used = 0;

  explicit LaidBytes(std::size_t initial)
      : bytes(std::make_unique_for_overwrite<char[]>(initial)), size(initial) {}

  char* room(std::size_t count) {
    if (size - used < count) {
      const std::size_t grown = std::max(size * 2, used + count);
      std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(grown);
      std::memcpy(larger.get(), bytes.get(), used);
      bytes = std::move(larger);
      size = grown;
    }
    return bytes.get() + used;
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
      : textRoom(maxBytes + std::max<std::size_t>(kMaxTextLength, kLineOverBatch)),
        text(std::make_unique_for_overwrite<char[]>(textRoom)),
        lineStarts(std::make_unique_for_overwrite<std::uint32_t[]>(maxLines)),
        lineEnds(std::make_unique_for_overwrite<std::uint32_t[]>(maxLines)),
        laidLines(std::make_unique_for_overwrite<LaidLine[]>(maxLines)),
        laid(maxBytes * 2) {}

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

  // The converter's part: what goes to the include file, in order.
  std::vector<Piece> pieces;

  std::string_view lineText(std::size_t i) const {
    return {text.get() + lineStarts[i], (lineEnds[i] & ~kHeldLineFeed) - lineStarts[i]};
  }
  bool heldLineFeed(std::size_t i) const { return (lineEnds[i] & kHeldLineFeed) != 0; }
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
          LinesTaken{batch.text.get() + batch.textUsed,
                     // The batch's size and room for the line that crosses it; the rest of
                     // the text's room is for a line that nextLine copies.
                     plan.batchBytes + kLineOverBatch - batch.textUsed,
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

// The slots of the whole type values that the converter has numbered so far, for the
// workers to look up: a slot, once given, never changes, so a slot found here is the one
// the converter will find, however late the worker looks. -1: none yet (or none known).
class KnownSlots {
 public:
  KnownSlots() {
    for (std::atomic<std::int16_t>& slot : slots_) slot.store(-1, std::memory_order_relaxed);
    slots_[0].store(0, std::memory_order_relaxed);
  }
  int find(float typeValue) const {
    const int whole = wholeValue(typeValue);
    return whole < 0 ? -1 : slots_[static_cast<std::size_t>(whole)].load(std::memory_order_relaxed);
  }
  void note(float typeValue, int slot) {
    const int whole = wholeValue(typeValue);
    if (whole >= 0) {
      slots_[static_cast<std::size_t>(whole)].store(static_cast<std::int16_t>(slot),
                                                    std::memory_order_relaxed);
    }
  }

 private:
  std::array<std::atomic<std::int16_t>, kWholeSlots> slots_;
};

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

OutputSink laidSink(LaidBytes& laid) {
  return OutputSink{&appendLaid, &endLaidLine, &laid, &layInLaid};
}

// A worker's part: each line's values read and its object line laid out, with its texture
// character when its type's slot is known. A line whose reading or layout fails, or whose
// values would stop the widening of the extents, is left to be done again, where its
// failure is raised in turn.
void layBatch(Batch& batch, ObjectLayout& layout, const KnownSlots& known) {
  batch.laid.used = 0;
  const OutputSink sink = laidSink(batch.laid);
  for (std::size_t i = 0; i < batch.lineCount; ++i) {
    LaidLine& laid = batch.laidLines[i];
    const std::size_t start = batch.laid.used;
    try {
      if (!readAtomLine(batch.lineText(i), laid.atom)) {
        laid.kind = LineKind::Other;
        laid.laidEnd = static_cast<std::uint32_t>(start);
        continue;
      }
      const AtomRecord& atom = laid.atom;
      if (std::isunordered(atom.x, atom.y) || std::isunordered(atom.z, atom.radius)) {
        laid.kind = LineKind::Again;
        laid.laidEnd = static_cast<std::uint32_t>(start);
        continue;
      }
      layObjectLine(layout, atom, sink);
      laid.kind = LineKind::Atom;
      laid.slot = static_cast<std::int16_t>(known.find(atom.typeValue));
      if (laid.slot >= 0) {
        batch.laid.bytes.get()[batch.laid.used - kTextureFromLineEnd] = textureCharacter(laid.slot);
      }
    } catch (...) {
      laid.kind = LineKind::Again;
      batch.laid.used = start;
      // A layout that stopped half way may hold bytes of its own: the next starts afresh.
      layout = ObjectLayout{};
    }
    laid.laidEnd = static_cast<std::uint32_t>(batch.laid.used);
  }
}

// The converter's part of one batch: its lines in turn, as the plain loop handles each
// right after reading it, with `reading` where the plain loop would have it when anything
// fails. Lines whose slots the workers knew are counted and widened as they come; their
// bytes, and those of the lines numbered or done again here, become the batch's pieces,
// which the writing (writePieces) takes in order. A piece is closed before anything that
// can fail, so that the pieces made before a failure hold exactly the lines that the plain
// loop wrote before it.
class BatchSequencer {
 public:
  BatchSequencer(Batch& batch, LineReading& reading, ObjectLayout& layout, AtomTypeTable& types,
                 Extents& extents, KnownSlots& known)
      : batch_(batch),
        reading_(reading),
        layout_(layout),
        types_(types),
        extents_(extents),
        known_(known) {
    batch_.pieces.clear();
  }

  void sequence() {
    std::uint64_t unixLines = batch_.firstUnixLines;
    for (std::size_t i = 0; i < batch_.lineCount; ++i) {
      const LaidLine& laid = batch_.laidLines[i];
      if (batch_.heldLineFeed(i)) ++unixLines;
      if (laid.kind == LineKind::Other) continue;
      if (laid.kind == LineKind::Atom && laid.slot >= 0) {
        ++types_.counts[static_cast<std::size_t>(laid.slot)];
        widenExtents(extents_, laid.atom.x, laid.atom.y, laid.atom.z, laid.atom.radius);
        continue;
      }
      closeRun(i);
      reading_.lineNumber = batch_.firstLineNumber + i + 1;
      reading_.unixLines = unixLines;
      if (laid.kind == LineKind::Atom) {
        // A type that the worker did not know: numbered here, in the plain loop's order.
        noteCallSite(sites::kClassify);
        const int slot = classifyType(types_, laid.atom.typeValue);
        known_.note(laid.atom.typeValue, slot);
        batch_.laid.bytes.get()[laid.laidEnd - kTextureFromLineEnd] = textureCharacter(slot);
        widenExtents(extents_, laid.atom.x, laid.atom.y, laid.atom.z, laid.atom.radius);
        continue;
      }
      // Done again as the plain loop does it, its object line laid after the batch's.
      noteCallSite(sites::kReadLine);
      AtomRecord atom;
      if (readAtomLine(batch_.lineText(i), atom)) {
        noteCallSite(sites::kClassify);
        const int slot = classifyType(types_, atom.typeValue);
        known_.note(atom.typeValue, slot);
        noteCallSite(sites::kWriteObjectLine);
        const std::size_t from = batch_.laid.used;
        layObjectLine(layout_, atom, laidSink(batch_.laid));
        batch_.laid.bytes.get()[batch_.laid.used - kTextureFromLineEnd] = textureCharacter(slot);
        batch_.pieces.push_back(
            Piece{static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(batch_.laid.used),
                  static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1)});
        widenExtents(extents_, atom.x, atom.y, atom.z, atom.radius);
      }
      runFrom_ = i + 1;
      runBytesFrom_ = laid.laidEnd;
    }
    closeRun(batch_.lineCount);
  }

  // The reading's end after the batch, or its failure raised.
  static void end(const Batch& batch, LineReading& reading) {
    reading.lineNumber = batch.endLineNumber;
    reading.unixLines = batch.endUnixLines;
    noteCallSite(batch.endSite);
    if (batch.end == ReadingEnd::Failed) {
      noteFailure(batch.failureNote);
      std::rethrow_exception(batch.failure);
    }
  }

 private:
  // The laid lines of lines runFrom_ to `upTo` (not included) as one piece.
  void closeRun(std::size_t upTo) {
    if (upTo == runFrom_) return;
    const std::size_t end = batch_.laidLines[upTo - 1].laidEnd;
    if (end > runBytesFrom_) {
      batch_.pieces.push_back(
          Piece{static_cast<std::uint32_t>(runBytesFrom_), static_cast<std::uint32_t>(end),
                static_cast<std::uint32_t>(runFrom_), static_cast<std::uint32_t>(upTo)});
    }
    runFrom_ = upTo;
    runBytesFrom_ = end;
  }

  Batch& batch_;
  LineReading& reading_;
  ObjectLayout& layout_;
  AtomTypeTable& types_;
  Extents& extents_;
  KnownSlots& known_;
  std::size_t runFrom_ = 0;       // the first line of the run of laid lines not yet a piece
  std::size_t runBytesFrom_ = 0;  // where its bytes begin
};

// A request that failed while a batch's pieces were written: what it raised, with its note
// and place, and where: the piece, and the bytes of it taken before.
struct WriteFailure {
  std::exception_ptr error;
  std::string note;
  CallSite site{0, 0};
  std::size_t piece = 0;
  std::size_t taken = 0;
};

// Writes the batch's pieces in order to the include file: the bytes and requests of the
// plain loop's object lines. A failure is kept in `failure`; false then.
bool writePieces(const Batch& batch, WriteFailure& failure) {
  const char* const bytes = batch.laid.bytes.get();
  for (std::size_t p = 0; p < batch.pieces.size(); ++p) {
    const Piece& piece = batch.pieces[p];
    std::size_t taken = 0;
    try {
      noteCallSite(sites::kWriteObjectLine);
      writeLaidObjectLines(std::string_view(bytes + piece.from, piece.to - piece.from), taken);
    } catch (...) {
      failure = WriteFailure{std::current_exception(), notedFailure(), lastCallSite(), p, taken};
      return false;
    }
  }
  return true;
}

// Raises a failure of writePieces as the plain loop raises it: with `reading` at the line
// whose bytes the failed request was taking.
[[noreturn]] void raiseWriteFailure(const Batch& batch, const WriteFailure& failure,
                                    LineReading& reading) {
  const Piece& piece = batch.pieces[failure.piece];
  const std::size_t at = piece.from + failure.taken;
  std::size_t line = piece.firstLine;
  if (piece.endLine - piece.firstLine > 1) {
    while (line + 1 < piece.endLine && batch.laidLines[line].laidEnd <= at) ++line;
  }
  std::uint64_t unixLines = batch.firstUnixLines;
  for (std::size_t i = 0; i <= line; ++i) unixLines += batch.heldLineFeed(i) ? 1U : 0U;
  reading.lineNumber = batch.firstLineNumber + line + 1;
  reading.unixLines = unixLines;
  noteCallSite(failure.site);
  noteFailure(failure.note);
  std::rethrow_exception(failure.error);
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
    signal.wait(seen, std::memory_order_acquire);
  }
}

// Wakes one sleeping thread: each change readies one (a batch for one worker), and a woken
// thread that finds nothing to do looks and sleeps again. The stop wakes all.
void signalChange(std::atomic<std::uint32_t>& signal, bool wakeAll = false) {
  signal.fetch_add(1, std::memory_order_release);
  if (wakeAll) {
    signal.notify_all();
  } else {
    signal.notify_one();
  }
}

// The batches in a ring, and the threads that pass them on: the reading thread fills batch
// s (the s-th of the run, from 0) in slot s % slots once the converter has written batch
// s - slots; a worker takes the next filled batch that nobody has taken; the converter
// writes batch s once it is laid out, laying it out itself when no worker has taken it
// yet. Each batch is in the hands of one thread at a time, handed on by the counters
// (release and acquire).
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
