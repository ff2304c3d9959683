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
#include "services/format/format_template.h"
#include "services/text/text.h"

namespace sg {

// The include file is channel 2; the data file is channel 1.
constexpr int kDataChannel = 1;
constexpr int kIncludeChannel = 2;

struct IncludeWriter {
  FormatTemplate statement;        // reused by the summary's template lines
  FormatTemplate objectStatement;  // the object lines' own, begun again on their pattern
  std::vector<Text> textureTexts;  // texture text of slot n, made once per slot
  // The object line's items: x, y, z, the radius and the texture text, their kinds set
  // here; each line puts in its numbers and its texture text.
  std::array<TemplateItem, 5> objectItems{{{}, {}, {}, {}, {0, {}, true}}};
};

// The texture text of slot n: its number without the sign position (slot 10 gives "10",
// which the one-character field shows as "1").
Text textureText(int slot);

void writeHeader(std::string_view baseName);
void writeObjectLine(IncludeWriter& writer, const AtomRecord& atom, int typeIndex);

// The object line laid out ahead, away from the include file (the converter's workers do
// that, convert/pipeline.h): the bytes that writeObjectLine writes, CR LF included, but for
// the texture character, which is a placeholder until writeLaidObjectLine puts the slot's
// in. The character stands kTextureFromLineEnd bytes before the line's end: only the
// pattern's literal text and the line end follow it, whatever the numbers' widths.
struct ObjectLayout {
  FormatTemplate statement;
  std::array<TemplateItem, 5> items{{{}, {}, {}, {}, {0, "0", true}}};
};
inline constexpr std::size_t kTextureFromLineEnd =
    kObjectTemplate.size() - kObjectTemplate.rfind('!') + 2;
void layObjectLine(ObjectLayout& layout, const AtomRecord& atom, const OutputSink& sink);
// Writes `line` (a laid line, `length` bytes with its CR LF) with slot `typeIndex`'s texture
// character: the same bytes and requests as writeObjectLine.
void writeLaidObjectLine(IncludeWriter& writer, char* line, std::size_t length, int typeIndex);
void writeSummary(IncludeWriter& writer, const AtomTypeTable& table, const Extents& extents);

}  // namespace sg
