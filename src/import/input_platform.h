// The structure file opened for reading, as each system does it (input_file_posix.cpp,
// input_file_windows.cpp): the reading itself, through zlib, is the same everywhere.
#pragma once

#include <cstdint>
#include <string>

#include "import/input_file.h"

namespace sg {

// A file open for reading: a C library descriptor that zlib reads, what it is, and which
// file it is.
struct OpenedInput {
  int descriptor = -1;
  bool regular = false;    // a file on a disk, of `size` bytes; otherwise a stream
  std::uint64_t size = 0;  // a regular file's length when it was opened
  InputIdentity identity;
};

// Opens `path` without waiting for a writer or a line (a FIFO, a terminal) and sets it to
// waiting reads; a directory, a block device or anything else that is no file, pipe or
// character device is refused. An ImportError when it cannot be opened or is refused.
OpenedInput openInput(const std::string& path);

// Closes a descriptor that zlib did not take.
void closeInput(int descriptor);

}  // namespace sg
