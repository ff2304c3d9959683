#include "convert/batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "convert/call_sites.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"

namespace sg {

namespace {

// Lines copied from the block may end this far past a batch's size.
constexpr std::size_t kLineOverBatch = 256;
static_assert(kLineOverBatch <= static_cast<std::size_t>(kMaxTextLength),
              "a batch's text has room for a whole line more");

constexpr LineSites kDataLineSites{sites::kAtEnd, sites::kReadLine};

// The sink of the layouts: the batch's object bytes.
void appendObjectBytes(void* target, std::string_view bytes) {
  auto& objects = *static_cast<ObjectBytes*>(target);
  std::copy(bytes.begin(), bytes.end(), objects.room(bytes.size()));
  objects.used += bytes.size();
}

void endObjectLine(void* target) { appendObjectBytes(target, "\r\n"); }

bool layInObjectBytes(void* target, std::size_t room, LayLine lay, const void* context) {
  auto& objects = *static_cast<ObjectBytes*>(target);
  char* const out = objects.room(room + 2);
  const std::size_t length = lay(context, out);
  if (length == 0) return false;
  out[length] = '\r';
  out[length + 1] = '\n';
  objects.used += length + 2;
  return true;
}

OutputSink objectSink(ObjectBytes& objects) {
  return OutputSink{&appendObjectBytes, &endObjectLine, &objects, &layInObjectBytes};
}

std::uint64_t unixLinesBefore(const Batch& batch, std::size_t end) {
  std::uint64_t count = batch.before.unixLines;
  for (std::size_t i = 0; i < end; ++i) count += (batch.lineEnds[i] & kHeldLineFeed) != 0 ? 1U : 0U;
  return count;
}

}  // namespace

ObjectBytes::ObjectBytes(std::size_t initial)
    : bytes(nullptr), size(initial), owned_(std::make_unique_for_overwrite<char[]>(initial)) {
  bytes = owned_.get();
}

void ObjectBytes::grow(std::size_t needed) {
  const std::size_t grown = std::max(needed, size * 2);
  std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(grown);
  std::memcpy(larger.get(), bytes, used);
  owned_ = std::move(larger);
  bytes = owned_.get();
  size = grown;
}

Batch::Batch(const BatchSize& size)
    : textRoom(size.bytes + kMaxTextLength),
      text(std::make_unique_for_overwrite<char[]>(textRoom)),
      lineStarts(std::make_unique_for_overwrite<std::uint32_t[]>(size.lines)),
      lineEnds(std::make_unique_for_overwrite<std::uint32_t[]>(size.lines)),
      work(std::make_unique_for_overwrite<LineWork[]>(size.lines)),
      objects(size.bytes * 2) {}

LineCount countAt(const Batch& batch, std::uint64_t line) {
  if (line <= batch.before.lines || line > batch.before.lines + batch.lineCount) return batch.after;
  const auto through = static_cast<std::size_t>(line - batch.before.lines);
  return {line, unixLinesBefore(batch, through)};
}

namespace {

// A line that does not lie whole in the block, from nextLine, copied in as the batch's next
// line. Returns whether it held a line feed.
bool takeOneLine(Batch& batch, const LineRead& read) {
  // A line in the block holds no line feed: only a copied line can.
  const bool lineFeed = read.copied && read.text.find('\n') != std::string_view::npos;
  std::memcpy(batch.text.get() + batch.textUsed, read.text.data(), read.text.size());
  batch.lineStarts[batch.lineCount] = static_cast<std::uint32_t>(batch.textUsed);
  batch.textUsed += read.text.size();
  batch.lineEnds[batch.lineCount++] =
      static_cast<std::uint32_t>(batch.textUsed) | (lineFeed ? kHeldLineFeed : 0);
  return lineFeed;
}

}  // namespace

void cutLines(Batch& batch, const BatchSize& size, Text& line, LineCount& count) {
  batch.lineCount = 0;
  batch.textUsed = 0;
  batch.before = count;
  batch.last = false;
  batch.readFailure = nullptr;
  // The lines that held a line feed, all taken one at a time: a line in the block holds none.
  std::uint64_t lineFeeds = 0;
  try {
    while (batch.lineCount < size.lines && batch.textUsed < size.bytes) {
      // The usual lines, whole in the block, many at a time; then one line the other way.
      const WholeLines whole{batch.text.get() + batch.textUsed,
                             // The batch's size and room for the line that crosses it; the
                             // rest of the text's room is for a line that nextLine copies.
                             size.bytes + kLineOverBatch - batch.textUsed,
                             batch.lineStarts.get() + batch.lineCount,
                             batch.lineEnds.get() + batch.lineCount, size.lines - batch.lineCount,
                             static_cast<std::uint32_t>(batch.textUsed)};
      const std::size_t taken = copyWholeLines(kDataChannel, whole);
      if (taken > 0) {
        batch.lineCount += taken;
        batch.textUsed = batch.lineEnds[batch.lineCount - 1] + 2;
        continue;
      }
      const std::optional<LineRead> read = nextLine(kDataChannel, line, kDataLineSites);
      if (!read) {
        batch.last = true;
        break;
      }
      lineFeeds += takeOneLine(batch, *read) ? 1U : 0U;
    }
    batch.after = {batch.before.lines + batch.lineCount, batch.before.unixLines + lineFeeds};
  } catch (...) {
    // The line being read stopped the run, counted as far as it came.
    const std::uint64_t failing = batch.before.lines + batch.lineCount + 1;
    CallSite site = kNoSite;
    batch.readFailure = failureAtLine(failing, &site);
    batch.last = true;
    batch.after = {failing, batch.before.unixLines + lineFeeds};
    if (site == sites::kReadLine && line.find('\n') != std::string::npos) {
      ++batch.after.unixLines;
    }
  }
  count = batch.after;
}

void layOutLines(Batch& batch, ObjectLayout& layout, const KnownSlots& known) {
  batch.objects.used = 0;
  const OutputSink sink = objectSink(batch.objects);
  AtomLineNotes notes;
  // The room that an object line laid straight into the bytes needs, found again only
  // after a line that went another way: none of the usual lines changes it.
  constexpr std::size_t kRoomUnknown = ~std::size_t{0};
  std::size_t room = kRoomUnknown;
  for (std::size_t i = 0; i < batch.lineCount; ++i) {
    LineWork& work = batch.work[i];
    const auto start = static_cast<std::uint32_t>(batch.objects.used);
    work.objectStart = start;
    try {
      const AtomLine read = readAtomLine(batch.lineText(i), work.atom, notes);
      if (read == AtomLine::None) {
        work.kind = LineKind::Other;
        work.objectEnd = start;
        continue;
      }
      const AtomRecord& atom = work.atom;
      // Values that would stop the widening of the extents: done again, to fail in turn.
      if (std::isunordered(atom.x, atom.y) || std::isunordered(atom.z, atom.radius)) {
        work.kind = LineKind::Unfinished;
        work.objectEnd = start;
        continue;
      }
      // The line straight into the object bytes, or, when it cannot go that way, through
      // the statement's own steps.
      if (room == kRoomUnknown) room = longestObjectLine(layout);
      const std::size_t length =
          room > 2 ? layObjectLineAt(layout, atom, batch.objects.room(room)) : 0;
      if (length != 0) {
        batch.objects.used += length;
      } else {
        room = kRoomUnknown;
        layObjectLine(layout, atom, sink);
      }
      const int slot = known.find(atom.typeValue);
      const std::size_t end = batch.objects.used;
      work.kind = LineKind::Atom;
      work.typeSlot = static_cast<std::int16_t>(slot);
      work.objectEnd = static_cast<std::uint32_t>(end);
      if (slot >= 0) batch.objects.bytes[end - kTextureFromLineEnd] = textureCharacter(slot);
      // A value not read as written, or one whose field takes "%" and so lengthens the line.
      work.valueNoted =
          read == AtomLine::Noted || work.objectEnd - work.objectStart != kFittingObjectLine;
    } catch (...) {
      work.kind = LineKind::Unfinished;
      work.objectEnd = start;
      batch.objects.used = start;
      // A layout that stopped half way may hold bytes of its own: the next starts afresh.
      layout = ObjectLayout{};
      room = kRoomUnknown;
    }
  }
}

namespace {

// Line i's values, read again with their notes, into the tally of values not read as
// written. Out of line: lines as they are written never come here.
[[gnu::noinline]] void tallyAgain(ValueTally& values, const Batch& batch, std::size_t i,
                                  const AtomRecord& atom) {
  AtomLineNotes notes;
  AtomRecord again;
  if (readAtomLine(batch.lineText(i), again, notes) == AtomLine::None) return;
  tallyTroubles(values, batch.before.lines + i + 1, batch.lineText(i), atom, notes);
}

// The tally of values before the batch, kept before its first line adds to it: most
// batches add nothing, and a batch is a single line on a pipe.
void keepValuesBefore(Batch& batch, const ValueTally& values) {
  if (batch.valuesKept) return;
  batch.valuesBefore = values;
  batch.valuesKept = true;
}

// A line that layOutLines could not finish, done as a line is handled right after it is
// read, its object line laid out after the batch's others.
void doAgain(Batch& batch, std::size_t i, Tally& tally) {
  LineWork& work = batch.work[i];
  AtomRecord atom;
  const bool isAtom = atSite(sites::kReadLine, [&] {
    AtomLineNotes notes;
    if (readAtomLine(batch.lineText(i), atom, notes) == AtomLine::None) return false;
    if (tally.values != nullptr) {
      keepValuesBefore(batch, *tally.values);
      tallyAtomLine(*tally.values, batch.before.lines + i + 1, batch.lineText(i), atom, notes);
    }
    return true;
  });
  if (!isAtom) {
    work.kind = LineKind::Other;
    return;
  }
  const int slot = atSite(sites::kClassify, [&] {
    const int found = classifyType(tally.types, atom.typeValue);
    tally.known.learn(atom.typeValue, found);
    return found;
  });
  atSite(sites::kWriteObjectLine, [&] {
    const std::size_t start = batch.objects.used;
    layObjectLine(tally.layout, atom, objectSink(batch.objects));
    batch.objects.bytes[batch.objects.used - kTextureFromLineEnd] = textureCharacter(slot);
    work.objectStart = static_cast<std::uint32_t>(start);
    work.objectEnd = static_cast<std::uint32_t>(batch.objects.used);
    widenExtents(tally.extents, atom.x, atom.y, atom.z, atom.radius);
  });
}

}  // namespace

void tallyThrough(const Batch& batch, std::uint64_t line, ValueTally& values) {
  if (!batch.valuesKept) return;  // none of its lines added to the tally
  values = batch.valuesBefore;
  const std::uint64_t through = std::min<std::uint64_t>(line - batch.before.lines, batch.linesDone);
  for (std::size_t i = 0; i < through; ++i) {
    const LineWork& work = batch.work[i];
    if (work.kind == LineKind::Atom) {
      if (work.valueNoted) tallyAgain(values, batch, i, work.atom);
    } else if (work.kind == LineKind::Unfinished) {
      // Done again by numberLines, which tallied it as it read it.
      AtomLineNotes notes;
      AtomRecord atom;
      if (readAtomLine(batch.lineText(i), atom, notes) != AtomLine::None) {
        tallyAtomLine(values, batch.before.lines + i + 1, batch.lineText(i), atom, notes);
      }
    }
  }
}

void numberLines(Batch& batch, Tally& tally) {
  batch.valuesKept = false;
  batch.linesDone = 0;
  // The extents in hand through the batch's usual lines, in the tally again for the others.
  Extents extents = tally.extents;
  std::size_t i = 0;
  try {
    for (; i < batch.lineCount; ++i) {
      LineWork& work = batch.work[i];
      if (work.kind != LineKind::Atom) {
        if (work.kind == LineKind::Other) continue;
        tally.extents = extents;
        doAgain(batch, i, tally);
        extents = tally.extents;
        continue;
      }
      const AtomRecord& atom = work.atom;
      if (work.valueNoted && tally.values != nullptr) [[unlikely]] {
        keepValuesBefore(batch, *tally.values);
        atSite(sites::kReadLine, [&] { tallyAgain(*tally.values, batch, i, atom); });
      }
      if (work.typeSlot >= 0) {
        ++tally.types.counts[static_cast<std::size_t>(work.typeSlot)];
      } else {
        // A type whose slot layOutLines did not know: numbered here, in line order.
        const int slot = atSite(sites::kClassify, [&] {
          const int found = classifyType(tally.types, atom.typeValue);
          tally.known.learn(atom.typeValue, found);
          return found;
        });
        batch.objects.bytes[work.objectEnd - kTextureFromLineEnd] = textureCharacter(slot);
      }
      widenExtents(extents, atom.x, atom.y, atom.z, atom.radius);
    }
  } catch (...) {
    batch.linesDone = i;
    tally.extents = extents;
    std::rethrow_exception(failureAtLine(batch.before.lines + i + 1));
  }
  tally.extents = extents;
  batch.linesDone = batch.lineCount;
}

namespace {

// The object lines of lines [first, end) of `batch`, which lie one after another from
// `from`, by `write`; a failed request names the line whose bytes it was taking.
template <class Write>
void writeRun(const Batch& batch, std::size_t first, std::size_t end, Write write) {
  const std::uint32_t from = batch.work[first].objectStart;
  const std::uint32_t to = batch.work[end - 1].objectEnd;
  if (to == from) return;
  std::size_t written = 0;
  try {
    atSite(sites::kWriteObjectLine, [&] { write(from, to, written); });
  } catch (...) {
    std::size_t line = first;
    while (line + 1 < end && batch.work[line].objectEnd <= from + written) ++line;
    std::rethrow_exception(failureAtLine(batch.before.lines + line + 1));
  }
}

// The end of the run of lines from `first` whose object lines lie one after another.
std::size_t runEnd(const Batch& batch, std::size_t first) {
  std::size_t end = first + 1;
  while (end < batch.linesDone && batch.work[end].objectStart == batch.work[end - 1].objectEnd)
    ++end;
  return end;
}

}  // namespace

void writeLines(Batch& batch) {
  const char* const bytes = batch.objects.bytes;
  for (std::size_t first = 0; first < batch.linesDone;) {
    const std::size_t end = runEnd(batch, first);
    writeRun(batch, first, end,
             [bytes](std::uint32_t from, std::uint32_t to, std::size_t& written) {
               writeObjectLines(std::string_view(bytes + from, to - from), written);
             });
    first = end;
  }
}

}  // namespace sg
