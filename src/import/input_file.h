// The bytes of a structure file, uncompressed when it is gzip-compressed (told by its
// content, whatever its name), through zlib. A file that cannot be read is an ImportError.
#pragma once

#include <string>

namespace sg {

std::string readStructureFile(const std::string& path);

}  // namespace sg
