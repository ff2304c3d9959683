/*
 * Copies a pattern and its ending into an image once and records its four numeric fields, so that
 * layImage only has to fill in numbers; other shapes come back with `usable` false.
 */
#include "services/format/line_image.h"

#include <vector>

namespace sg {

LineImage lineImage(std::string_view pattern, std::string_view characters,
                    std::string_view ending) {
  LineImage image;
  std::vector<PatternPiece> pieces;
  parsePattern(pattern, pieces);
  image.length = pattern.size() + ending.size();
  // Must come before the copies, which would otherwise run past `bytes` for a long enough line.
  if (image.length > kMaxImageLine) return image;
  std::memcpy(image.bytes.data(), pattern.data(), pattern.size());
  std::memcpy(image.bytes.data() + pattern.size(), ending.data(), ending.size());
  std::size_t numbers = 0;
  std::size_t texts = 0;
  for (const PatternPiece& piece : pieces) {
    const std::uint32_t at = piece.fieldStart();
    switch (piece.field.kind) {
      case FieldKind::None:
        break;
      case FieldKind::OneCharacter:
        // putItems shows an empty text as a blank.
        image.bytes[at] = texts < characters.size() ? characters[texts] : ' ';
        ++texts;
        break;
      case FieldKind::Numeric: {
        if (numbers == kImageFields) return image;
        const SingleLayout layout = singleLayout(piece.field);
        // A field whose usual text fitDigits does not give, or whose writes would pass the
        // image's room.
        if (layout.limit == 0 || at + kFitRoom > kImageRoom ||
            at + layout.length + kImageSlack > kImageRoom) {
          return image;
        }
        // `lanes` keeps its default of false, so layImage lays this image out by words.
        image.fields[numbers++] = {piece.field, layout, at};
        break;
      }
      case FieldKind::TooWide:
        return image;
    }
  }
  // Texts are counted past the given characters too: two "!" fields with one character give 2
  // against 1, and the image stays unusable.
  image.usable = numbers == kImageFields && texts == characters.size();
  return image;
}

}  // namespace sg
