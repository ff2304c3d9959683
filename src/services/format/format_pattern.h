// The pattern of a format template, parsed once into pieces: literal text, then a field.
//
// A pattern holds numeric fields (a run of "#", optionally "." and a further run of "#"),
// one-character fields ("!") and literal text; every other character, the reserved ones of
// a fuller template language included, is literal here. The character after a numeric
// field is never part of it; a point after the first run of "#" belongs to the field even
// when no "#" follows it ("##." shows a point and no decimals). The last piece's field is
// the pattern's end (kind None). Examples:
//   "<##.# !>"  -> "<" then ##.# (2, point, 1); " " then !; ">" then the end
//   "a ###"     -> "a " then ### (3, no point); "" then the end
//   ""          -> "" then the end
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sg {

enum class FieldKind : std::uint8_t {
  None,          // the end of the pattern: no field
  Numeric,       // # runs with an optional point
  OneCharacter,  // !
  TooWide,       // a numeric field of more than kMaxFieldPositions positions
};

struct FieldSpec {
  FieldKind kind = FieldKind::None;
  int before = 0;  // "#" before the point, at least 1 for a numeric field
  bool point = false;
  int decimals = 0;  // "#" after the point
};

// The positions of a numeric field, counting the point, are at most 24.
constexpr int kMaxFieldPositions = 24;

struct PatternPiece {
  std::uint32_t literalStart = 0;
  std::uint32_t literalLength = 0;
  FieldSpec field;

  constexpr std::uint32_t fieldStart() const { return literalStart + literalLength; }
};

// The field that starts at pattern[position] ("#" or "!"); `position` moves past it.
constexpr FieldSpec scanPatternField(std::string_view pattern, std::size_t& position) {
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
  if (field.before + (field.point ? 1 : 0) + field.decimals > kMaxFieldPositions) {
    field.kind = FieldKind::TooWide;
  }
  return field;
}

// The pieces of `pattern` into `pieces` (its storage reused), the end's piece last.
void parsePattern(std::string_view pattern, std::vector<PatternPiece>& pieces);

}  // namespace sg
