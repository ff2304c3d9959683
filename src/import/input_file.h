// The bytes of a structure file, uncompressed when it is gzip-compressed (told by its
// content, whatever its name), through zlib. A file that cannot be read is an ImportError.
//
// FILE is opened without waiting (a FIFO without a writer, a device that waits for a
// line), then read as it comes: a regular file, or a pipe, FIFO or character device as a
// stream to its end. A directory or a block device is refused. No more than `limit` bytes
// are taken, once uncompressed: a larger file, or a gzip stream that unpacks to more, is
// refused when the limit is reached, before the memory runs out.
#pragma once

#include <cstdint>
#include <string>

namespace sg {

// The file that the bytes were read from, as its open handle tells it (not its name, which
// a link made meanwhile may lead elsewhere).
struct InputIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// The default limit: 1 GiB, several times the largest structure file of the Protein Data
// Bank (its largest mmCIF files unpack to a few hundred megabytes).
inline constexpr std::uint64_t kDefaultInputLimit = std::uint64_t{1} << 30;

// The bytes of the structure file, uncompressed, at most `limit` of them; `identity`, when
// given, receives the identity of the file read.
std::string readStructureFile(const std::string& path, std::uint64_t limit,
                              InputIdentity* identity = nullptr);

// "1 GiB", "512 MiB", "1000 bytes": a limit as the messages show it.
std::string sizeText(std::uint64_t bytes);

}  // namespace sg
