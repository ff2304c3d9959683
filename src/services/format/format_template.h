// Format templates: one output line laid out by a pattern.
//
// A pattern holds numeric fields (a run of "#", optionally "." and a further run of "#"),
// one-character fields ("!") and literal text; every other character, the reserved ones of
// a fuller template language included, is literal here. Items arrive one per field: a
// number for a numeric field, a text for a one-character field. The literal text before a
// field is written when its item arrives, the text after it right after the field, and the
// item flagged `last` is followed by the line end. An item after the pattern's last field
// starts the pattern again on the same line.
//
// Numeric fields round the exact value of the number (its toDigits form) half up to the
// field's decimals. A value too wide for the field is written after a "%": in full when it
// needs 1 to 4 positions more than the field has before its point, in exponential form
// beyond that. Examples (a · is a blank):
//   1.5 in #####.###        -> ····1.500       -0.0003 in #####.###   -> ···-0.000
//   2.5 in ###              -> ··3             999.5 in ###           -> %1000
//   123456.7 in #####.###   -> %123456.703     1000000000 in #####.### -> %·1000.000E+06
//   0.00005 in ###.####     -> ··0.0000        "10" in !              -> 1
// Infinities and NaN are written as "%INF", "%-INF" and "%NAN" whatever the field.
//
// Errors: RunError 5 for a pattern without a field (the empty pattern included) and for a
// numeric field of more than 24 positions, raised when the scan reaches it, after the
// literal text before it has been written; RunError 13 for a number to a "!" field or a
// text to a numeric field.
//
// The parse of a pattern is kept in the statement and reused while the next statement
// begins with the same pattern, so a statement kept alive from line to line allocates
// nothing once its storage has grown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "services/numbers/digits.h"
#include "services/text/text.h"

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

// The longest text of one numeric field: "%", p + 4 positions for the sign and the integer
// digits, the point and d decimals (with p + 1 + d <= 24 that is at most 29); the
// exponential form is shorter.
constexpr std::size_t kMaxFieldText = 32;

// Where a statement's bytes go: the selected output channel, or a caller's buffer.
struct OutputSink {
  void (*writeBytes)(void* target, std::string_view bytes) = nullptr;
  void (*endLine)(void* target) = nullptr;
  void* target = nullptr;
  // writeBytes and then endLine, in one call (null: the two calls).
  void (*writeLastBytes)(void* target, std::string_view bytes) = nullptr;
  // For a line laid out in place: room for `count` bytes at the destination, or null for
  // none (then the bytes go through writeLastBytes); and the end of the line whose last
  // `count` bytes were laid out there, which has the effect of writeLastBytes on them.
  // Null: never in place.
  char* (*room)(void* target, std::size_t count) = nullptr;
  void (*endInPlace)(void* target, std::size_t count) = nullptr;
};

// Appends to `line`; the line end appends CR LF, as the include file's lines end.
OutputSink textSink(Text& line);

// What laying a single out from its bits needs of a numeric field beyond its FieldSpec,
// worked out once when the pattern is parsed (format_template.cpp derives each).
struct SingleLayout {
  std::uint64_t scale = 0;       // 10^decimals; 0 for more decimals than the bits way takes
  // The bit patterns of the magnitudes it serves, from the smallest one's: 0 when scale is 0.
  std::uint32_t bitsSpan = 0;
  std::uint64_t limit = 0;       // 10^(before + decimals) for at most 8 such digits, else 0
  std::uint64_t leadBlanks = 0;  // 0x10 in each of the first before − 1 bytes of a word
  std::uint8_t digitShift = 0;   // 8 × (8 − before − decimals), when `limit` is not 0
  std::uint8_t pointShift = 0;   // 8 × before when decimals follow the point, else 0
  std::uint8_t length = 0;       // before, the point and decimals
};

// One piece of a parsed pattern: literal text, then the field that follows it (kind None
// for the pattern's end).
struct TemplatePiece {
  std::uint32_t literalStart = 0;
  std::uint32_t literalLength = 0;
  std::uint32_t fieldStart = 0;  // literalStart + literalLength
  FieldSpec field;
  SingleLayout layout;  // for a numeric field
};

// A formatted output statement: its pattern, the pattern's pieces, and the pending field.
struct FormatTemplate {
  Text pattern;
  std::vector<TemplatePiece> pieces;
  int pending = -1;  // index into pieces of the field awaiting its item; -1 for none
  OutputSink sink;
  // The bytes of the current item (of every item so far, within putItems), not yet handed
  // to the sink.
  std::array<char, 512> held{};
  std::size_t heldCount = 0;
  // For putItems on items that fill the pattern: the pattern followed by kPatternPadding
  // zero bytes, so that it and its literal pieces can be copied in whole blocks, and the most
  // bytes such a fill can write, into the held bytes or the sink's room (0 when that
  // exceeds the held bytes).
  Text paddedPattern;
  std::size_t fillRoom = 0;
  // The number of items that fill the pattern's fields (0 when fillRoom is 0 or the
  // pattern has no field).
  std::size_t fillItems = 0;
  // Whether such a fill may start from a copy of the whole pattern, each field's text then
  // written at the field's own place: when every numeric field has at most eight digits
  // (the fields whose usual text is exactly as wide as the field) and the fill's writes
  // stay within fillRoom.
  bool fillByImage = false;
};

// The blocks in which putItems copies a pattern's literal pieces, and the whole pattern.
constexpr std::size_t kLiteralPadding = 16;
constexpr std::size_t kPatternPadding = 64;

// Opens a statement on the selected output channel. Writes nothing.
void beginTemplate(FormatTemplate& statement, std::string_view pattern);
// The same, writing to `sink` instead of the channel.
void beginTemplate(FormatTemplate& statement, std::string_view pattern, OutputSink sink);
// beginTemplate(statement, statement.pattern) on the selected output channel, or with
// `sink`: a statement started again on the pattern that it was last begun with (the empty
// pattern if it never was), without comparing the pattern with itself. For a caller that
// keeps a statement for one constant pattern.
void beginTemplateAgain(FormatTemplate& statement);
void beginTemplateAgain(FormatTemplate& statement, const OutputSink& sink);

void putNumber(FormatTemplate& statement, float value, bool last);
// An exact whole-number count (countDigits), laid out from its digits.
void putNumber(FormatTemplate& statement, const DigitForm& value, bool last);
void putText(FormatTemplate& statement, std::string_view text, bool last);

// One item of putItems: a single for a numeric field, or a text for a one-character field.
struct TemplateItem {
  float number = 0;
  std::string_view text;
  bool isText = false;
};

// The items in turn, the final one last: the bytes and errors of putNumber and putText
// called one after another, except that the bytes reach the sink together after the final
// item (or before a RunError), since nothing can come between the items of one call. Items
// that fill the pattern may be laid out in place at the sink (its `room`).
void putItems(FormatTemplate& statement, std::span<const TemplateItem> items);

// The text of `value` in a numeric field; returns its length. `out` holds kMaxFieldText.
std::size_t layNumber(const DigitForm& value, const FieldSpec& field, char* out);

}  // namespace sg
