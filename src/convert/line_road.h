// The one-thread conversion of the data file (channel kDataChannel) into the include file
// (kIncludeChannel): one loop, a line at a time. Each line is taken where the reading has it
// (a view of the channel's block when it lies whole in it), its values read, its type
// numbered, its object line laid out where the include file's waiting bytes end and taken
// there, and the extents widened, before the next line is taken. So a failure stops the run
// at its line with nothing of a later line done, and every file gets the requests that its
// block policy makes of the bytes in order.
#pragma once

#include <cstddef>

#include "convert/include_writer.h"
#include "convert/line_tally.h"
#include "services/text/text.h"

namespace sg {

// The include file as the sink of the object lines, each laid out at reserve(count) (room
// for `count` bytes, at most kMaxItemRoom) and taken by commit(count), whole and ended by CR
// LF. The lines wait right after the include file's waiting bytes, and go to the file when
// one of them fills its block, or at finish, so the file gets the requests that its block
// policy makes of these bytes, and a failed request is the line's that was committed. An
// include file not written in blocks (a device) gets each line by its statement. Nothing
// else may be written to the include file before finish.
class IncludeSink {
 public:
  IncludeSink() { room_ = objectLinesRoom(beforeBlock_); }
  char* reserve(std::size_t count) { return room_ != nullptr ? room_ + waiting_ : ownRoom(count); }
  // Raises the write's RunError.
  void commit(std::size_t count) {
    if (room_ == nullptr) return writeOwn(count);
    waiting_ += count;
    if (waiting_ > beforeBlock_) handOn();
  }
  // The lines committed to the file; they fill no block, so no request is made.
  void finish();

 private:
  char* ownRoom(std::size_t count);
  void writeOwn(std::size_t count);
  void handOn();

  char* room_ = nullptr;
  std::size_t beforeBlock_ = 0;
  std::size_t waiting_ = 0;  // the bytes committed at room_
  Text own_;
};

// Converts every line of the data file. `counted` is the count of lines read, as far as the
// run came: when a failure stops it (a RunError, its line in it), through the line that it
// names.
void convertLineByLine(Tally& tally, LineCount& counted);

}  // namespace sg
