// The atom loop: every line of a data file's reading channel in turn, each atom line's
// record handed to the caller's work. sphergen-scene reads data files with it (the
// converter's own loop is convertLineByLine, convert/line_road.h).
//
//   LineReading reading;
//   forEachAtom(kDataChannel, reading, [&](const AtomRecord& atom) { ... });
//
// Per line: the end test and the line read through the channels' one line source, noted
// at the converter's places for them (a failure of either names its own), then the atom
// reader; a line without the keyword is passed over.
#pragma once

#include <cstdint>
#include <optional>

#include "convert/atom_reader.h"
#include "convert/call_sites.h"
#include "services/files/channels.h"
#include "services/text/text.h"

namespace sg {

// What the loop keeps between lines, and leaves for the caller when a line stops the run.
struct LineReading {
  Text line;                     // a line that does not lie whole in the channel's block
  std::uint64_t lineNumber = 0;  // the line being read or handled, from 1
  // Lines read that held a line feed (only a CR ends a line): a file with Unix line ends.
  // A line in the channel's block holds none; only a copied one is searched.
  std::uint64_t unixLines = 0;
};

// Reads channel `channel` to its end and calls visit(const AtomRecord&) for each atom line.
// A failure is a RunError, with `reading` as far as it came.
template <typename Visit>
void forEachAtom(int channel, LineReading& reading, Visit&& visit) {
  constexpr LineSites kSites{sites::kAtEnd, sites::kReadLine};
  AtomRecord atom;
  for (;;) {
    ++reading.lineNumber;
    const std::optional<LineRead> line = nextLine(channel, reading.line, kSites);
    if (!line) return;
    if (line->copied && line->text.find('\n') != std::string_view::npos) ++reading.unixLines;
    // The atom's handling at the line's place, unless it names a place of its own.
    if (readAtomLine(line->text, atom)) {
      atSite(kSites.read, [&] { visit(static_cast<const AtomRecord&>(atom)); });
    }
  }
}

}  // namespace sg
