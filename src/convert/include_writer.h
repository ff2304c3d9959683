// The include file writer: the header, one sphere object line per atom, the summary block.
//
// For the base name TEST and the one atom line "atomlocation(150,-225,0,0.17,0,0,0,6,":
//
//   // Input FIle: TEST.DAT
//
//   object { sphere {<    1.500    -2.250     0.000>   1.7000} texture { molo1 }}
//
//   //
//   // texture molo1  =   1 atoms
//   //
//   //   Xmin   =    0.0000     Xmax =    1.5000
//   //   Ymin   =   -2.2500     Ymax =    0.0000
//   //   Zmin   =    0.0000     Zmax =    0.0000
//   //
//   //  Radius  =    1.7000 to    1.7000
//   //
//
// The object line ends with one blank after its braces; every line ends in CR LF.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "convert/atom_reader.h"
#include "convert/atom_types.h"
#include "convert/include_templates.h"
#include "services/format/format_pattern.h"
#include "services/format/format_template.h"
#include "services/format/line_image.h"
#include "services/text/text.h"

namespace sg {

// The include file is channel 2; the data file is channel 1.
constexpr int kDataChannel = 1;
constexpr int kIncludeChannel = 2;

// What the summary's lines keep between them.
struct IncludeWriter {
  FormatTemplate statement;        // reused by the summary's template lines
  std::vector<Text> textureTexts;  // texture text of slot n, made once per slot
};

// The texture text of slot n: its number without the sign position (slot 10 gives "10",
// which the one-character field shows as "1").
Text textureText(int slot);

// The object line's numeric fields, from its template: x, y and z, then the radius.
struct ObjectFields {
  FieldSpec coordinate;
  FieldSpec radius;
};
const ObjectFields& objectFields();

void writeHeader(std::string_view baseName);

// An atom's object line, laid out away from the include file into `sink`: its bytes, CR LF
// included, but for the texture character, which is a placeholder until the caller puts the
// slot's in (textureCharacter). The character stands kTextureFromLineEnd bytes before the
// line's end: only the pattern's literal text and the line end follow it, whatever the
// numbers' widths. The layout keeps the statement from line to line.
struct ObjectLayout {
  FormatTemplate statement;
  std::array<TemplateItem, 5> items{{{}, {}, {}, {}, {0, "0", true}}};
};
inline constexpr std::size_t kTextureFromLineEnd =
    kObjectTemplate.size() - kObjectTemplate.rfind('!') + 2;
// An object line none of whose fields takes its overflow form ("%") is as long as its
// pattern (each field as wide as its "#" and "!"), CR LF included; one that does is longer.
inline constexpr std::size_t kFittingObjectLine = kObjectTemplate.size() + 2;
void layObjectLine(ObjectLayout& layout, const AtomRecord& atom, const OutputSink& sink);
// The object line as an image (line_image.h), laid out inline in the converter's loop.
inline constexpr LineImage kObjectImage = lineImage(kObjectTemplate, "0", "\r\n");
static_assert(kObjectImage.usable);
// The line by the statement's steps, for values that the image does not lay out.
std::size_t layObjectLineByStatement(ObjectLayout& layout, const AtomRecord& atom, char* out);
// The same line laid out at `out` with its CR LF, where `out` has room for
// longestObjectLine(layout) bytes: its length, or 0 when the line must go to layObjectLine.
std::size_t longestObjectLine(ObjectLayout& layout);
[[gnu::always_inline]] inline std::size_t layObjectLineAt(ObjectLayout& layout,
                                                          const AtomRecord& atom, char* out) {
  const float values[kImageFields] = {atom.x, atom.y, atom.z, atom.radius};
  if (const std::size_t length = layImage(kObjectImage, values, out); length != 0) return length;
  return layObjectLineByStatement(layout, atom, out);
}

// The texture character of slot n, the first of its texture text: its first digit.
constexpr char textureCharacter(int slot) {
  while (slot >= 10) slot /= 10;
  return static_cast<char>('0' + slot);
}

// Object lines laid out, texture characters in place, one after another, to the include
// file: the bytes and requests of each line's statement in turn. `written` counts the bytes
// taken so far, so that a caller whose request fails on the way can tell which line it was
// writing: the line of byte `written`.
void writeObjectLines(std::string_view lines, std::size_t& written);
// Room for object lines laid out in place in the include file (linesRoom, `beforeBlock` as
// there), or null.
char* objectLinesRoom(std::size_t& beforeBlock);
// The first `count` bytes of object lines laid out at objectLinesRoom(), to the include
// file; `written` as for writeObjectLines.
void writeObjectLinesInRoom(std::size_t count, std::size_t& written);

void writeSummary(IncludeWriter& writer, const AtomTypeTable& table, const Extents& extents);

}  // namespace sg
