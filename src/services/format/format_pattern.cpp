/*
 * Splits a pattern in one pass into literal runs, each paired with the field that follows it.
 */
#include "services/format/format_pattern.h"

namespace sg {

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
    // Moves position past at least one character, so the loop always reaches the end, whose piece
    // keeps kind None.
    if (position < pattern.size()) piece.field = scanPatternField(pattern, position);
    pieces.push_back(piece);
    if (piece.field.kind == FieldKind::None) return;
  }
}

}  // namespace sg
