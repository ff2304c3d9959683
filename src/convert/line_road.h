// The conversion of the data file (channel kDataChannel) into the include file
// (kIncludeChannel): one loop, a line at a time. Each line is taken where the reading has it
// (a view of the channel's block when it lies whole in it), its values read, its type
// numbered, its object line laid out in the include sink, and the extents widened, before
// the next line is taken. So a failure stops the run at its line with nothing of a later
// line seen, and every file gets the requests that its block policy makes of the bytes in
// order.
#pragma once

#include <cstddef>
#include <memory>

#include "convert/include_writer.h"
#include "convert/line_tally.h"
#include "services/text/text.h"

namespace sg {

// A line that passed a block's end, as the run stood after it: what a failed request for
// that block gives back to the run's end (the count through the line, and the values
// tallied through it), so that it tells what it would have told had the request been made
// at once.
struct LineMark {
  LineCount count;
  ValueTally values;
};

struct WriteBehind;

// The include file as the sink of the object lines, each laid out at reserve(count) (room
// for `count` bytes, at most kMaxItemRoom) and taken by commit(count), whole and ended by CR
// LF. Committed lines go to the file a block at a time, each block once a line passes its
// end, or at finish, so the file gets the requests that its block policy makes of these
// bytes. An include file not written in blocks (a device) gets each line by its statement.
// Nothing else may be written to the include file before finish.
//
// By default the calling thread makes each request itself, in the commit that passes the
// block's end, and a failed request is raised there. With a thread beside it (the second
// constructor), that thread makes the requests, `groupBlocks` blocks at a time, while the
// calling thread lays out the lines after them. A failed request is then raised by the
// commit, or the finish, that comes next to a hand-off, with the run's count and values set
// back to the line that passed the failing block's end (its LineMark): the same failure,
// line, count and warnings as on one thread, and the same requests up to it. Writes that
// the calling thread raises itself name a later line than any that the thread beside has
// in hand, so finish raises the thread's failure first.
class IncludeSink {
 public:
  IncludeSink();
  // With the thread when `groupBlocks` is not 0. `count` is the loop's count of lines and
  // `values` its tally (null: none kept), looked at as each line passes a block's end;
  // `counted` and `values` are what a failure of the thread's sets back. Without the thread
  // (it or its memory cannot be had, or the include file is not written in blocks), the
  // sink is the calling thread's alone.
  IncludeSink(std::size_t groupBlocks, const LineCount& count, ValueTally* values,
              LineCount& counted);
  ~IncludeSink();
  IncludeSink(const IncludeSink&) = delete;
  IncludeSink& operator=(const IncludeSink&) = delete;

  char* reserve(std::size_t count) { return room_ != nullptr ? room_ + waiting_ : ownRoom(count); }
  // Raises the write's RunError.
  void commit(std::size_t count) {
    if (room_ == nullptr) return writeOwn(count);
    waiting_ += count;
    if (waiting_ > blockEnd_) passBlock();
  }
  // The lines committed to the file; the blocks that they filled go out, and the rest waits
  // in the include channel, so no further request is made. Raises a failed request.
  void finish();

  // Whether a thread beside the calling one makes the requests.
  bool writesBehind() const { return behind_ != nullptr; }

 private:
  char* ownRoom(std::size_t count);
  void writeOwn(std::size_t count);
  [[gnu::noinline]] void passBlock();  // once a block: out of the loop
  void handOn();
  void handOff();
  void finishBehind();
  [[noreturn]] void raiseBehind();

  char* room_ = nullptr;
  // When waiting_ passes it, a block is full: on one thread, the room left in the include
  // file's block; with the thread beside, the end of the next block in the filling slot.
  std::size_t blockEnd_ = 0;
  std::size_t waiting_ = 0;  // the bytes committed at room_
  Text own_;
  std::unique_ptr<WriteBehind> behind_;
};

// Converts every line of the data file, writing the include file's blocks on a thread
// beside the calling one when `groupBlocks` is not 0 (the blocks handed over at a time).
// `counted` is the count of lines read, as far as the run came: when a failure stops it
// (a RunError, its line in it), through the line that it names. Out of line: taken into
// its caller, the loop took a dozen instructions a line more.
[[gnu::noinline]] void convertLineByLine(Tally& tally, LineCount& counted,
                                         std::size_t groupBlocks = 0);

}  // namespace sg
