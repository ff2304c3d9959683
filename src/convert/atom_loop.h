// The atom loop: every line of a data file's reading channel in turn, each atom line's
// record handed to the caller's work. The converter and sphergen-scene read data files
// with this one loop; the caller's work is a template argument, so that the converter's
// work per atom is inlined into the loop as if it were written there.
//
//   LineReading reading;
//   forEachAtom(kDataChannel, reading, [&](const AtomRecord& atom) { ... });
//
// Per line: the end test and the line read through the channels' one line source, noted
// at the driver's places for them (a failure of either names its own), then the atom
// reader; a line without the keyword is passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "convert/atom_reader.h"
#include "convert/call_sites.h"
#include "services/files/channels.h"
#include "services/text/text.h"

namespace sg {

// What the loop keeps between lines, and leaves for the caller when a line stops the run.
struct LineReading {
  Text line;                     // a line that does not lie whole in the channel's block
  std::uint64_t lineNumber = 0;  // the line being read or handled, from 1
  std::uint64_t unixLines = 0;   // lines read that held a line feed
};

inline constexpr LineSites kDataLineSites{sites::kAtEnd, sites::kReadLine};

// Whether a line held a line feed, so that it was a run of lines ended in LF alone (only CR
// ends a line). A line in the channel's block holds none: only a copied line is searched.
inline bool heldLineFeed(const LineRead& line) {
  return line.copied && line.text.find('\n') != std::string_view::npos;
}

// Reads channel `channel` to its end and calls visit(const AtomRecord&) for each atom line.
// A failure is a RunError, with `reading` as far as it came.
template <typename Visit>
void forEachAtom(int channel, LineReading& reading, Visit&& visit) {
  AtomRecord atom;
  for (;;) {
    ++reading.lineNumber;
    const std::optional<LineRead> line = nextLine(channel, reading.line, kDataLineSites);
    if (!line) return;
    if (heldLineFeed(*line)) ++reading.unixLines;
    if (readAtomLine(line->text, atom)) visit(static_cast<const AtomRecord&>(atom));
  }
}

}  // namespace sg
