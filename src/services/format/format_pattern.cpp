/*
 * Splits a pattern in one pass from left to right: parsePattern measures each literal run and
 * scanField the field that ends it, both advancing one shared position, so the pieces cover the
 * pattern without gaps.
 */
#include "services/format/format_pattern.h"

namespace sg {

namespace {

// The field that starts at pattern[position] ("#" or "!"); `position` moves past it.
FieldSpec scanField(std::string_view pattern, std::size_t& position) {
  FieldSpec field;
  if (pattern[position] == '!') {
    ++position;
    field.kind = FieldKind::OneCharacter;
    return field;
  }
  field.kind = FieldKind::Numeric;
  for (; position < pattern.size() && pattern[position] == '#'; ++position) ++field.before;
  if (position < pattern.size() && pattern[position] == '.') {
    field.point = true;
    for (++position; position < pattern.size() && pattern[position] == '#'; ++position) {
      ++field.decimals;
    }
  }
  // Checked only after the whole run is consumed: 20 "#", a point and 4 "#" make 25 positions, one
  // too wide, and the next piece still starts after them.
  if (field.before + (field.point ? 1 : 0) + field.decimals > kMaxFieldPositions) {
    field.kind = FieldKind::TooWide;
  }
  return field;
}

}  // namespace

void parsePattern(std::string_view pattern, std::vector<PatternPiece>& pieces) {
  pieces.clear();
  std::size_t position = 0;
  for (;;) {
    PatternPiece piece;
    piece.literalStart = static_cast<std::uint32_t>(position);
    while (position < pattern.size() && pattern[position] != '#' && pattern[position] != '!') {
      ++position;
    }
    piece.literalLength = static_cast<std::uint32_t>(position - piece.literalStart);
    if (position < pattern.size()) piece.field = scanField(pattern, position);
    pieces.push_back(piece);
    // Reached with kind None only at the pattern's end, so even an empty pattern yields one piece,
    // and "##" yields two.
    if (piece.field.kind == FieldKind::None) return;
  }
}

}  // namespace sg
