#include "convert/batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "convert/call_sites.h"
#include "services/files/channels.h"

namespace sg {

namespace {

// The sink of a worker's layouts: the batch's laid bytes.
void appendLaid(void* target, std::string_view bytes) {
  auto& laid = *static_cast<LaidBytes*>(target);
  std::copy(bytes.begin(), bytes.end(), laid.room(bytes.size()));
  laid.used += bytes.size();
}

void endLaidLine(void* target) { appendLaid(target, "\r\n"); }

bool layInLaid(void* target, std::size_t room, LayLine lay, const void* context) {
  auto& laid = *static_cast<LaidBytes*>(target);
  char* const out = laid.room(room + 2);
  const std::size_t length = lay(context, out);
  if (length == 0) return false;
  out[length] = '\r';
  out[length + 1] = '\n';
  laid.used += length + 2;
  return true;
}

OutputSink laidSink(LaidBytes& laid) {
  return OutputSink{&appendLaid, &endLaidLine, &laid, &layInLaid};
}

}  // namespace

// Reads the next lines of the data file into `batch` until it is full or the reading ends,
// counting them in `count` as the plain loop counts them in its LineReading; `line` holds a
// line that does not lie whole in the channel's block. A failure is kept in the batch.
void readBatch(Batch& batch, const PipelinePlan& plan, Text& line, LineCount& count) {
  batch.lineCount = 0;
  batch.textUsed = 0;
  batch.firstLineNumber = count.lineNumber;
  batch.firstUnixLines = count.unixLines;
  batch.end = ReadingEnd::Continues;
  batch.failure = nullptr;
  try {
    while (batch.lineCount < plan.batchLines && batch.textUsed < plan.batchBytes) {
      // The usual lines, whole in the block, many at a time; then one line the other way.
      const std::size_t taken = takeLinesInBlock(
          kDataChannel,
          LinesTaken{batch.text.get() + batch.textUsed,
                     // The batch's size and room for the line that crosses it; the rest of
                     // the text's room is for a line that nextLine copies.
                     plan.batchBytes + kLineOverBatch - batch.textUsed,
                     batch.lineStarts.get() + batch.lineCount,
                     batch.lineEnds.get() + batch.lineCount, plan.batchLines - batch.lineCount,
                     static_cast<std::uint32_t>(batch.textUsed)},
          sites::kReadLine);
      if (taken > 0) {
        batch.lineCount += taken;
        batch.textUsed = batch.lineEnds[batch.lineCount - 1] + 2;
        count.lineNumber += taken;
        continue;
      }
      ++count.lineNumber;
      const std::optional<LineRead> read = nextLine(kDataChannel, line, kDataLineSites);
      if (!read) {
        batch.end = ReadingEnd::Ended;
        break;
      }
      std::uint32_t flag = 0;
      if (heldLineFeed(*read)) {
        ++count.unixLines;
        flag = kHeldLineFeed;
      }
      std::memcpy(batch.text.get() + batch.textUsed, read->text.data(), read->text.size());
      batch.lineStarts[batch.lineCount] = static_cast<std::uint32_t>(batch.textUsed);
      batch.textUsed += read->text.size();
      batch.lineEnds[batch.lineCount++] = static_cast<std::uint32_t>(batch.textUsed) | flag;
    }
  } catch (...) {
    batch.end = ReadingEnd::Failed;
    batch.failure = std::current_exception();
    batch.failureNote = notedFailure();
  }
  batch.endLineNumber = count.lineNumber;
  batch.endUnixLines = count.unixLines;
  batch.endSite = lastCallSite();
}

// A worker's part: each line's values read and its object line laid out, with its texture
// character when its type's slot is known. A line whose reading or layout fails, or whose
// values would stop the widening of the extents, is left to be done again, where its
// failure is raised in turn.
void layBatch(Batch& batch, ObjectLayout& layout, const KnownSlots& known) {
  batch.laid.used = 0;
  const OutputSink sink = laidSink(batch.laid);
  for (std::size_t i = 0; i < batch.lineCount; ++i) {
    LaidLine& laid = batch.laidLines[i];
    const std::size_t start = batch.laid.used;
    try {
      if (!readAtomLine(batch.lineText(i), laid.atom)) {
        laid.kind = LineKind::Other;
        laid.laidEnd = static_cast<std::uint32_t>(start);
        continue;
      }
      const AtomRecord& atom = laid.atom;
      if (std::isunordered(atom.x, atom.y) || std::isunordered(atom.z, atom.radius)) {
        laid.kind = LineKind::Again;
        laid.laidEnd = static_cast<std::uint32_t>(start);
        continue;
      }
      layObjectLine(layout, atom, sink);
      laid.kind = LineKind::Atom;
      laid.slot = static_cast<std::int16_t>(known.find(atom.typeValue));
      if (laid.slot >= 0) {
        batch.laid.bytes.get()[batch.laid.used - kTextureFromLineEnd] = textureCharacter(laid.slot);
      }
    } catch (...) {
      laid.kind = LineKind::Again;
      batch.laid.used = start;
      // A layout that stopped half way may hold bytes of its own: the next starts afresh.
      layout = ObjectLayout{};
    }
    laid.laidEnd = static_cast<std::uint32_t>(batch.laid.used);
  }
}

void BatchSequencer::sequence() {
  std::uint64_t unixLines = batch_.firstUnixLines;
  for (std::size_t i = 0; i < batch_.lineCount; ++i) {
    const LaidLine& laid = batch_.laidLines[i];
    if (batch_.heldLineFeed(i)) ++unixLines;
    if (laid.kind == LineKind::Other) continue;
    if (laid.kind == LineKind::Atom && laid.slot >= 0) {
      ++types_.counts[static_cast<std::size_t>(laid.slot)];
      widenExtents(extents_, laid.atom.x, laid.atom.y, laid.atom.z, laid.atom.radius);
      continue;
    }
    closeRun(i);
    reading_.lineNumber = batch_.firstLineNumber + i + 1;
    reading_.unixLines = unixLines;
    if (laid.kind == LineKind::Atom) {
      // A type that the worker did not know: numbered here, in the plain loop's order.
      noteCallSite(sites::kClassify);
      const int slot = classifyType(types_, laid.atom.typeValue);
      known_.note(laid.atom.typeValue, slot);
      batch_.laid.bytes.get()[laid.laidEnd - kTextureFromLineEnd] = textureCharacter(slot);
      widenExtents(extents_, laid.atom.x, laid.atom.y, laid.atom.z, laid.atom.radius);
      continue;
    }
    // Done again as the plain loop does it, its object line laid after the batch's.
    noteCallSite(sites::kReadLine);
    AtomRecord atom;
    if (readAtomLine(batch_.lineText(i), atom)) {
      noteCallSite(sites::kClassify);
      const int slot = classifyType(types_, atom.typeValue);
      known_.note(atom.typeValue, slot);
      noteCallSite(sites::kWriteObjectLine);
      const std::size_t from = batch_.laid.used;
      layObjectLine(layout_, atom, laidSink(batch_.laid));
      batch_.laid.bytes.get()[batch_.laid.used - kTextureFromLineEnd] = textureCharacter(slot);
      batch_.pieces.push_back(
          Piece{static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(batch_.laid.used),
                static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1)});
      widenExtents(extents_, atom.x, atom.y, atom.z, atom.radius);
    }
    runFrom_ = i + 1;
    runBytesFrom_ = laid.laidEnd;
  }
  closeRun(batch_.lineCount);
}

void BatchSequencer::end(const Batch& batch, LineReading& reading) {
  reading.lineNumber = batch.endLineNumber;
  reading.unixLines = batch.endUnixLines;
  noteCallSite(batch.endSite);
  if (batch.end == ReadingEnd::Failed) {
    noteFailure(batch.failureNote);
    std::rethrow_exception(batch.failure);
  }
}

void BatchSequencer::closeRun(std::size_t upTo) {
  if (upTo == runFrom_) return;
  const std::size_t end = batch_.laidLines[upTo - 1].laidEnd;
  if (end > runBytesFrom_) {
    batch_.pieces.push_back(
        Piece{static_cast<std::uint32_t>(runBytesFrom_), static_cast<std::uint32_t>(end),
              static_cast<std::uint32_t>(runFrom_), static_cast<std::uint32_t>(upTo)});
  }
  runFrom_ = upTo;
  runBytesFrom_ = end;
}

// Writes the batch's pieces in order to the include file: the bytes and requests of the
// plain loop's object lines. A failure is kept in `failure`; false then.
bool writePieces(const Batch& batch, WriteFailure& failure) {
  const char* const bytes = batch.laid.bytes.get();
  for (std::size_t p = 0; p < batch.pieces.size(); ++p) {
    const Piece& piece = batch.pieces[p];
    std::size_t taken = 0;
    try {
      noteCallSite(sites::kWriteObjectLine);
      writeLaidObjectLines(std::string_view(bytes + piece.from, piece.to - piece.from), taken);
    } catch (...) {
      failure = WriteFailure{std::current_exception(), notedFailure(), lastCallSite(), p, taken};
      return false;
    }
  }
  return true;
}

// Raises a failure of writePieces as the plain loop raises it: with `reading` at the line
// whose bytes the failed request was taking.
[[noreturn]] void raiseWriteFailure(const Batch& batch, const WriteFailure& failure,
                                    LineReading& reading) {
  const Piece& piece = batch.pieces[failure.piece];
  const std::size_t at = piece.from + failure.taken;
  std::size_t line = piece.firstLine;
  if (piece.endLine - piece.firstLine > 1) {
    while (line + 1 < piece.endLine && batch.laidLines[line].laidEnd <= at) ++line;
  }
  std::uint64_t unixLines = batch.firstUnixLines;
  for (std::size_t i = 0; i <= line; ++i) unixLines += batch.heldLineFeed(i) ? 1U : 0U;
  reading.lineNumber = batch.firstLineNumber + line + 1;
  reading.unixLines = unixLines;
  noteCallSite(failure.site);
  noteFailure(failure.note);
  std::rethrow_exception(failure.error);
}
}  // namespace sg
