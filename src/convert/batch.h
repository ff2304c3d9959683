// The batches of the converter's threaded main loop (convert/pipeline.h): consecutive
// lines of the data file, what the reading thread, a worker and the converter's thread
// each make of them in turn, and how they go to the include file. Each step is a function
// of the batch and what the one thread that holds it keeps; the threads that pass the
// batches on are in pipeline.cpp.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/atom_loop.h"
#include "convert/atom_reader.h"
#include "convert/atom_types.h"
#include "convert/include_writer.h"
#include "convert/pipeline.h"
#include "services/errors/run_error.h"
#include "services/text/text.h"

namespace sg {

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
static_assert(kLineOverBatch <= static_cast<std::size_t>(kMaxTextLength),
              "a batch's text has room for a whole line more");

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
      : textRoom(maxBytes + kMaxTextLength),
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
void readBatch(Batch& batch, const PipelinePlan& plan, Text& line, LineCount& count);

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

// A worker's part: each line's values read and its object line laid out, with its texture
// character when its type's slot is known. A line whose reading or layout fails, or whose
// values would stop the widening of the extents, is left to be done again, where its
// failure is raised in turn.
void layBatch(Batch& batch, ObjectLayout& layout, const KnownSlots& known);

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

  void sequence();

  // The reading's end after the batch, or its failure raised.
  static void end(const Batch& batch, LineReading& reading);

 private:
  // The laid lines of lines runFrom_ to `upTo` (not included) as one piece.
  void closeRun(std::size_t upTo);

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
bool writePieces(const Batch& batch, WriteFailure& failure);

// Raises a failure of writePieces as the plain loop raises it: with `reading` at the line
// whose bytes the failed request was taking.
[[noreturn]] void raiseWriteFailure(const Batch& batch, const WriteFailure& failure,
                                    LineReading& reading);

}  // namespace sg
