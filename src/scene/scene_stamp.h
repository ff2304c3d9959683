// The stamp that tells a scene as sphergen-scene wrote it from one edited since: the first
// line of every scene ends with a checksum of the file's other bytes,
//
//   // The scene for CAFFEINE.inc, written by sphergen-scene (stamp 3f0c2a9e1b7d5c44).
//
// so that a later run replaces the file only while it is still exactly what was written.
// The checksum is the 64-bit FNV-1a hash of every byte of the file but the sixteen digits
// of the stamp, written as sixteen lower-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

// The bytes of a file whose lines are `lines`, each ended by CR LF as the channels end them.
std::string fileBytes(const std::vector<std::string>& lines);

// Ends the first line with the stamp of the file that the lines make.
//   {"// The scene", "x"} -> {"// The scene (stamp 0123456789abcdef).", "x"}
// (a first line that ends with "." has the stamp before that ".").
void stampLines(std::vector<std::string>& lines);

// Whether `bytes` end their first line with a stamp that is the checksum of the rest: a file
// as stampLines made it, unchanged since.
bool holdsItsStamp(std::string_view bytes);

}  // namespace sg
