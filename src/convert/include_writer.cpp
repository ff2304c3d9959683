/*
 * Produces the include file's text on kIncludeChannel: a header, object lines and a closing
 * summary. Object lines are laid out separately from being written: the layout functions fill a
 * sink or a caller's buffer, and the two writeObjectLines functions pass finished lines to the
 * channel. An ObjectLayout keeps its begun template from atom to atom, and longestObjectLine
 * begins it before lines are laid in a buffer. The summary lines share the writer's statement, so
 * each must be completed before the next begins.
 */
#include "convert/include_writer.h"

#include "convert/include_templates.h"
#include "services/files/channels.h"
#include "services/format/line_image.h"
#include "services/numbers/digits.h"

namespace sg {

namespace {

void writePlainLine(std::string_view text) {
  selectOutput(kIncludeChannel);
  writeText(text, true);
}

// The texture texts up to slot n made, for the first line of a slot beyond them.
void makeTextureTexts(IncludeWriter& writer, int slot) {
  // Index equals slot number, so texts are appended without gaps: a first request for slot 1 makes
  // entries 0 and 1.
  while (writer.textureTexts.size() <= static_cast<std::size_t>(slot)) {
    writer.textureTexts.push_back(textureText(static_cast<int>(writer.textureTexts.size())));
  }
}

// The reference lasts only until a later call grows the vector.
const Text& cachedTextureText(IncludeWriter& writer, int slot) {
  if (static_cast<std::size_t>(slot) >= writer.textureTexts.size()) makeTextureTexts(writer, slot);
  return writer.textureTexts[static_cast<std::size_t>(slot)];
}

void writeRangeLine(IncludeWriter& writer, std::string_view pattern, float low, float high) {
  selectOutput(kIncludeChannel);
  beginTemplate(writer.statement, pattern);
  putNumber(writer.statement, low, false);
  putNumber(writer.statement, high, true);
}

}  // namespace

Text textureText(int slot) { return trimLeft(numberText(static_cast<float>(slot))); }

const ObjectFields& objectFields() {
  static const ObjectFields fields = [] {
    std::vector<PatternPiece> pieces;
    parsePattern(kObjectTemplate, pieces);
    // Pieces 0 to 2 are x, y and z, which share one shape, so piece 0 stands for all three; piece
    // 3 is the radius.
    return ObjectFields{pieces.at(0).field, pieces.at(3).field};
  }();
  return fields;
}

void writeHeader(std::string_view baseName) {
  selectOutput(kIncludeChannel);
  writeText("// Input FIle: ", false);
  writeText(upperCase(joinText(baseName, ".dat")), true);
  writePlainLine("");
}

void layObjectLine(ObjectLayout& layout, const AtomRecord& atom, const OutputSink& sink) {
  if (!hasPattern(layout.statement)) {
    beginTemplate(layout.statement, kObjectTemplate, sink);
  } else {
    beginTemplateAgain(layout.statement, sink);
  }
  std::array<TemplateItem, 5>& items = layout.items;
  // Only the four numbers change; items[4] keeps its placeholder character.
  items[0].number = atom.x;
  items[1].number = atom.y;
  items[2].number = atom.z;
  items[3].number = atom.radius;
  putItems(layout.statement, items);
}

// The object line over its image, the texture character the placeholder "0" as the
// items have it.
std::size_t longestObjectLine(ObjectLayout& layout) {
  if (!hasPattern(layout.statement)) beginTemplate(layout.statement, kObjectTemplate, OutputSink{});
  // The two extra bytes hold CR LF; kImageRoom is the minimum because layObjectLineAt tries the
  // image in the same buffer first.
  const std::size_t longest = lineRoom(layout.statement) + 2;
  return longest > kImageRoom ? longest : kImageRoom;
}

std::size_t layObjectLineByStatement(ObjectLayout& layout, const AtomRecord& atom, char* out) {
  std::array<TemplateItem, 5>& items = layout.items;
  items[0].number = atom.x;
  items[1].number = atom.y;
  items[2].number = atom.z;
  items[3].number = atom.radius;
  const std::size_t length = layLineAt(layout.statement, items, out);
  if (length == 0) return 0;
  out[length] = '\r';
  out[length + 1] = '\n';
  return length + 2;
}

void writeObjectLines(std::string_view lines, std::size_t& written) {
  written = 0;
  while (written < lines.size()) {
    // Every line must end in CR LF. For "ab\r\ncd\r\n" the first end is 4, so "ab" is written and
    // endStatement ends the line.
    const std::size_t end = lines.find('\n', written) + 1;
    selectOutput(kIncludeChannel);
    writeItemBytes(lines.substr(written, end - written - 2));
    endStatement();
    // Advanced only after the whole line is out, so a throw leaves it at the failing line's first
    // byte.
    written = end;
  }
}

char* objectLinesRoom(std::size_t& beforeBlock) { return linesRoom(kIncludeChannel, beforeBlock); }

void writeObjectLinesInRoom(std::size_t count, std::size_t& written) {
  selectOutput(kIncludeChannel);
  writeLinesInRoom(count, written);
}

void writeSummary(IncludeWriter& writer, const AtomTypeTable& table, const Extents& extents) {
  writePlainLine("");
  writePlainLine("//");
  // Slots count from 1; with no types, no texture lines appear.
  for (int slot = 1; slot <= table.typeCount; ++slot) {
    const Text& texture = cachedTextureText(writer, slot);
    selectOutput(kIncludeChannel);
    beginTemplate(writer.statement, kTextureTemplate);
    putText(writer.statement, texture, false);
    putNumber(writer.statement, countDigits(table.counts[static_cast<std::size_t>(slot)]), true);
  }
  writePlainLine("//");
  writeRangeLine(writer, kXTemplate, extents.xMin, extents.xMax);
  writeRangeLine(writer, kYTemplate, extents.yMin, extents.yMax);
  writeRangeLine(writer, kZTemplate, extents.zMin, extents.zMax);
  writePlainLine("//");
  writeRangeLine(writer, kRadiusTemplate, extents.rMin, extents.rMax);
  writePlainLine("//");
}

}  // namespace sg
