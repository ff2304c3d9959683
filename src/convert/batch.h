// The conversion's four stages, each a function of one batch of consecutive lines of the
// data file and of what the one thread that runs it keeps:
//
//   cutLines      the lines of the data file copied into the batch, and counted
//   layOutLines   each line's values read and its object line laid out
//   numberLines   in line order: the types numbered, the atoms counted, the extents
//                 widened, and what layOutLines could not finish done again
//   writeLines    the object lines to the include file
//
// The scheduler (convert/schedule.h) runs them one after another on the calling thread, or
// on threads of their own. Only numberLines and writeLines raise, and they raise in line
// order: numberLines stops at the first line that fails and leaves the lines before it for
// writeLines, and every failure that passes through a stage names its line. A failure of
// the reading is kept with its batch, to be raised once the lines before it are done.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>

#include "convert/atom_reader.h"
#include "convert/atom_types.h"
#include "convert/include_writer.h"
#include "convert/line_tally.h"
#include "convert/value_warnings.h"
#include "services/errors/run_error.h"
#include "services/text/text.h"

namespace sg {

// How large a batch may grow: it ends at `lines` lines, or once its lines hold `bytes`.
struct BatchSize {
  std::size_t lines = 1024;
  std::size_t bytes = 16 * 1024;
};

enum class LineKind : std::uint8_t {
  Other,       // no atom line: nothing to do
  Atom,        // values read and object line laid out
  Unfinished,  // layOutLines could not finish it: numberLines does it again, in turn
};

// What layOutLines made of a line (and numberLines, for a line it does again).
struct LineWork {
  AtomRecord atom;
  // Its object line in the batch's object bytes, CR LF included; empty for other lines.
  std::uint32_t objectStart = 0;
  std::uint32_t objectEnd = 0;
  std::int16_t typeSlot = -1;  // its type's slot when layOutLines found it known, else -1
  LineKind kind = LineKind::Other;
  // A value that the include file uses was not read as written (AtomLineNotes): numberLines
  // reads the line again for the warning's words.
  bool valueNoted = false;
};

// The batch's object lines, one after another, in storage of the batch's own, grown when a
// line needs more room. Not zero-filled: only what the layouts wrote is read, and untouched
// room takes no memory.
struct ObjectBytes {
  char* bytes;
  std::size_t size;
  std::size_t used = 0;

  explicit ObjectBytes(std::size_t initial);
  char* room(std::size_t count) {  // room for `count` bytes at `used`
    if (size - used < count) grow(used + count);
    return bytes + used;
  }
  // Moves the lines to larger storage, with room for `needed` bytes.
  void grow(std::size_t needed);

 private:
  std::unique_ptr<char[]> owned_;
};

// A line's end in the batch's text, with the flag that it held a line feed.
inline constexpr std::uint32_t kHeldLineFeed = 0x8000'0000u;

// Consecutive lines of the data file and what the stages make of them. The text and the
// line ends are cutLines', the work and the object bytes layOutLines', each in arrays of
// their own, so that neither writes where the other reads when they run on different
// processors. A batch allocates nothing once its storage has grown.
struct Batch {
  explicit Batch(const BatchSize& size);

  // cutLines: the lines' texts in order, some with their line ends between them, in `text`.
  std::size_t textRoom;
  std::unique_ptr<char[]> text;
  std::unique_ptr<std::uint32_t[]> lineStarts;
  std::unique_ptr<std::uint32_t[]> lineEnds;  // with kHeldLineFeed for a line that held one
  std::size_t lineCount = 0;
  std::size_t textUsed = 0;
  LineCount before;   // the reading's count before the first line
  LineCount after;    // after the last line; when the reading failed, through the failing line
  bool last = false;  // the reading ended with this batch, at the data's end or by a failure
  std::exception_ptr readFailure;  // the reading's failure, its line in it

  // layOutLines.
  std::unique_ptr<LineWork[]> work;
  ObjectBytes objects;

  // numberLines: the tally of values as it stood before the batch, kept (valuesKept) only
  // once one of the batch's lines adds to it; and the lines done, whose object lines
  // writeLines writes: all but from the line that stopped the run on.
  ValueTally valuesBefore;
  bool valuesKept = false;
  std::size_t linesDone = 0;

  std::string_view lineText(std::size_t i) const {
    return {text.get() + lineStarts[i], (lineEnds[i] & ~kHeldLineFeed) - lineStarts[i]};
  }
};

// The count when the run stops at line `line` of the data file (counted from 1): through
// that line when it is one of the batch's lines, otherwise where the reading stopped.
LineCount countAt(const Batch& batch, std::uint64_t line);

// `values` as the tally stood once line `line`, one of the batch's lines done, was handled:
// as before the batch, then the batch's lines through that one. A write that fails at a
// line so tells of the lines up to it only, however many more the batch has numbered.
void tallyThrough(const Batch& batch, std::uint64_t line, ValueTally& values);

// The next lines of the data file into `batch` until it is full or the reading ends; `count`
// is the reading's own count, carried from batch to batch, and `line` the storage for a line
// that does not lie whole in the channel's block. Never raises.
void cutLines(Batch& batch, const BatchSize& size, Text& line, LineCount& count);

// Each line's values read and its object line laid out, with its texture character when its
// type's slot is known. Never raises: a line whose reading or layout fails is Unfinished.
void layOutLines(Batch& batch, ObjectLayout& layout, const KnownSlots& known);

// The batch's lines in turn, as a line is handled right after it is read.
void numberLines(Batch& batch, Tally& tally);

// The object lines of the lines done, to the include file: the bytes and requests of each
// line's object line written in turn.
void writeLines(Batch& batch);

}  // namespace sg
