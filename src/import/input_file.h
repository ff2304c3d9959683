// The bytes of a structure file, uncompressed when it is gzip-compressed (told by its
// content, whatever its name), through zlib. A file that cannot be read is an ImportError.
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

// `identity`, when given, receives the identity of the file read.
std::string readStructureFile(const std::string& path, InputIdentity* identity = nullptr);

}  // namespace sg
