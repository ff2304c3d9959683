#include "convert/line_road.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "convert/call_sites.h"
#include "convert/include_writer.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"

namespace sg {

namespace {

constexpr LineSites kDataLineSites{sites::kAtEnd, sites::kReadLine};

// The road's state from line to line.
struct Road {
  Tally& tally;
  IncludeSink sink;
  AtomLineNotes notes;
  Text slowLine;  // an object line laid out by the statement's own steps
  // The room that an object line laid straight into the sink needs, found again only after
  // a line that went another way: none of the usual lines changes it.
  std::size_t room = 0;
};

// An object line that cannot be laid straight into the sink: by the statement's own steps.
[[gnu::noinline]] std::size_t laySlowly(Road& road, const AtomRecord& atom, char*& out) {
  road.slowLine.clear();
  layObjectLine(road.tally.layout, atom, textSink(road.slowLine));
  out = road.sink.reserve(road.slowLine.size());
  std::copy(road.slowLine.begin(), road.slowLine.end(), out);
  road.room = 0;
  return road.slowLine.size();
}

// The atom reader's call, taken into the loop: with the reader's field reads inline in it
// the loop saves the call's register saves and the record's trip through memory (730
// instructions a line against 743 as a function of its own).
[[gnu::always_inline]] inline AtomLine readAtom(std::string_view text, AtomRecord& atom,
                                                AtomLineNotes& notes) {
  return readAtomLine(text, atom, notes);
}

// Line `number` of the data file, its text `text`, handled in full.
void handleLine(Road& road, std::uint64_t number, std::string_view text) {
  Tally& tally = road.tally;
  AtomRecord atom;
  const bool isAtom = atSite(sites::kReadLine, [&] {
    const AtomLine read = readAtom(text, atom, road.notes);
    if (read == AtomLine::None) return false;
    if (tally.values != nullptr) {
      static constexpr AtomLineNotes kNoNotes{};
      tallyAtomLine(*tally.values, number, text, atom,
                    read == AtomLine::Noted ? road.notes : kNoNotes);
    }
    return true;
  });
  if (!isAtom) return;
  const int slot =
      atSite(sites::kClassify, [&] { return classifyType(tally.types, atom.typeValue); });
  atSite(sites::kWriteObjectLine, [&] {
    if (road.room == 0) road.room = longestObjectLine(tally.layout);
    char* out = road.sink.reserve(road.room);
    // Values that stop the widening go the statement's way, to fail there in turn.
    const bool ordered =
        !std::isunordered(atom.x, atom.y) && !std::isunordered(atom.z, atom.radius);
    std::size_t length = ordered && road.room > 2 ? layObjectLineAt(tally.layout, atom, out) : 0;
    if (length == 0) length = laySlowly(road, atom, out);
    out[length - kTextureFromLineEnd] = textureCharacter(slot);
    widenExtents(tally.extents, atom.x, atom.y, atom.z, atom.radius);
    road.sink.commit(length);
  });
}

}  // namespace

void convertLineByLine(Tally& tally, LineCount& counted, std::size_t groupBlocks) {
  LineCount count;
  Road road{tally, IncludeSink(groupBlocks, count, tally.values, counted), {}, {}, 0};
  Text line;  // a line that does not lie whole in the block
  for (;;) {
    std::optional<LineRead> read;
    try {
      read = nextLine(kDataChannel, line, kDataLineSites);
    } catch (...) {
      // The line being read stopped the run, counted as far as it came.
      CallSite site = kNoSite;
      const std::exception_ptr failure = failureAtLine(count.lines + 1, &site);
      counted = {count.lines + 1, count.unixLines};
      if (site == sites::kReadLine && line.find('\n') != std::string::npos) ++counted.unixLines;
      road.sink.finish();
      std::rethrow_exception(failure);
    }
    if (!read) break;
    ++count.lines;
    // A line in the block holds no line feed: only a copied line can.
    if (read->copied && read->text.find('\n') != std::string_view::npos) ++count.unixLines;
    try {
      handleLine(road, count.lines, read->text);
    } catch (...) {
      counted = count;
      const std::exception_ptr failure = failureAtLine(count.lines);
      road.sink.finish();
      std::rethrow_exception(failure);
    }
  }
  road.sink.finish();
  counted = count;
}

}  // namespace sg
