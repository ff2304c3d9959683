#include "services/format/format_template.h"

#include <cmath>

#include "services/errors/run_error.h"

namespace sg {

namespace {

// --- The pattern -------------------------------------------------------------------------

// The field that starts at pattern[position] ("#" or "!"); `position` moves past it. The
// character after a numeric field is never part of it. A point after the first run of "#"
// belongs to the field even when no "#" follows it ("##." shows a point and no decimals).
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
  if (field.before + (field.point ? 1 : 0) + field.decimals > kMaxFieldPositions) {
    field.kind = FieldKind::TooWide;
  }
  return field;
}

void parsePattern(FormatTemplate& statement) {
  statement.pieces.clear();
  const std::string_view pattern = statement.pattern;
  std::size_t position = 0;
  for (;;) {
    TemplatePiece piece;
    piece.literalStart = static_cast<std::uint32_t>(position);
    while (position < pattern.size() && pattern[position] != '#' && pattern[position] != '!') {
      ++position;
    }
    piece.literalLength = static_cast<std::uint32_t>(position - piece.literalStart);
    if (position < pattern.size()) piece.field = scanField(pattern, position);
    statement.pieces.push_back(piece);
    if (piece.field.kind == FieldKind::None) return;
  }
}

// --- The statement -----------------------------------------------------------------------

void writeBytes(FormatTemplate& statement, std::string_view bytes) {
  statement.sink.writeBytes(statement.sink.target, bytes);
}

// Writes the literal text of piece `index` and makes its field pending; the end of the
// pattern leaves none pending. A field too wide to lay out fails here, after the literal
// text before it.
void scanFrom(FormatTemplate& statement, int index) {
  const TemplatePiece& piece = statement.pieces[static_cast<std::size_t>(index)];
  if (piece.literalLength != 0) {
    writeBytes(statement,
               std::string_view(statement.pattern).substr(piece.literalStart, piece.literalLength));
  }
  statement.pending = -1;
  switch (piece.field.kind) {
    case FieldKind::None:
      return;
    case FieldKind::TooWide:
      raiseError(ErrorCode::IllegalFunctionCall);
    case FieldKind::Numeric:
    case FieldKind::OneCharacter:
      statement.pending = index;
      return;
  }
}

// The pending field for the next item, which must be of kind `wanted`. With none pending
// the pattern starts again at its first character.
const FieldSpec& fieldForItem(FormatTemplate& statement, FieldKind wanted) {
  if (statement.pending < 0) {
    scanFrom(statement, 0);
    if (statement.pending < 0) raiseError(ErrorCode::IllegalFunctionCall);
  }
  const FieldSpec& field = statement.pieces[static_cast<std::size_t>(statement.pending)].field;
  if (field.kind != wanted) raiseError(ErrorCode::TypeMismatch);
  return field;
}

// After a field's text: the literal text up to the next field or the pattern's end, then,
// for the last item, the line end, which leaves the statement with nothing pending.
void finishItem(FormatTemplate& statement, bool last) {
  scanFrom(statement, statement.pending + 1);
  if (last) {
    statement.sink.endLine(statement.sink.target);
    statement.pending = -1;
  }
}

void appendToText(void* target, std::string_view bytes) { static_cast<Text*>(target)->append(bytes); }

void endTextLine(void* target) { static_cast<Text*>(target)->append("\r\n"); }

// --- The numeric field -------------------------------------------------------------------

bool isZero(const DigitForm& form) { return form.count == 1 && form.digits[0] == '0'; }

// Digit `index` of the first `count` digits of `form`, counted from 0; "0" outside them.
char digitAt(const DigitForm& form, int count, int index) {
  return index >= 0 && index < count ? form.digits[static_cast<std::size_t>(index)] : '0';
}

char* putDecimalPart(char* out, const DigitForm& form, int count, int firstIndex,
                     const FieldSpec& field) {
  if (!field.point) return out;
  *out++ = '.';
  for (int j = 0; j < field.decimals; ++j) *out++ = digitAt(form, count, firstIndex + j);
  return out;
}

// The exponential form after the "%": the mantissa with one position of the field kept for
// the sign and q = p − 1 integer digits, then E, the exponent's sign and two digits.
char* putExponential(char* out, const DigitForm& value, const FieldSpec& field) {
  const int wholeDigits = field.before - 1;
  const DigitForm shown = roundDigits(value, wholeDigits + field.decimals);
  *out++ = value.negative ? '-' : ' ';
  for (int t = 0; t < wholeDigits; ++t) *out++ = digitAt(shown, shown.count, t);
  out = putDecimalPart(out, shown, shown.count, wholeDigits, field);
  const int exponent = shown.exponent - wholeDigits;
  const int magnitude = exponent < 0 ? -exponent : exponent;
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  // A count of 64 bits has at most 20 digits and a single's exponent stays below 40.
  if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

// "%" when a value needs this many positions more than the field has, written in full.
constexpr int kMaxFullExcess = 4;

}  // namespace

OutputSink textSink(Text& line) { return OutputSink{&appendToText, &endTextLine, &line}; }

std::size_t layNumber(const DigitForm& value, const FieldSpec& field, char* out) {
  char* const start = out;
  // Round to the field's last decimal place: k significant digits reach the field.
  DigitForm shown = value;
  bool zero = isZero(value);
  const int reaching = value.exponent + field.decimals;
  if (!zero && reaching < 0) zero = true;
  if (!zero && reaching < value.count) {
    shown = roundDigits(value, reaching);
    zero = isZero(shown);
  }
  // A zero has no digits and its point right before the decimals.
  const int count = zero ? 0 : shown.count;
  const int exponent = zero ? 0 : shown.exponent;
  const int wholeDigits = exponent > 0 ? exponent : 0;
  const int needed = wholeDigits + (value.negative ? 1 : 0);

  if (needed > field.before + kMaxFullExcess) {
    *out++ = '%';
    return static_cast<std::size_t>(putExponential(out, value, field) - start);
  }
  bool leadingZero = false;
  if (needed > field.before) {
    *out++ = '%';
  } else {
    leadingZero = wholeDigits == 0 && needed < field.before;
    for (int b = field.before - needed - (leadingZero ? 1 : 0); b > 0; --b) *out++ = ' ';
  }
  if (value.negative) *out++ = '-';
  if (leadingZero) *out++ = '0';
  for (int t = 0; t < wholeDigits; ++t) *out++ = digitAt(shown, count, t);
  out = putDecimalPart(out, shown, count, exponent, field);
  return static_cast<std::size_t>(out - start);
}

void beginTemplate(FormatTemplate& statement, std::string_view pattern, OutputSink sink) {
  if (statement.pieces.empty() || statement.pattern != pattern) {
    statement.pattern.assign(pattern);
    parsePattern(statement);
  }
  statement.pending = -1;
  statement.sink = sink;
}

void putNumber(FormatTemplate& statement, const DigitForm& value, bool last) {
  const FieldSpec& field = fieldForItem(statement, FieldKind::Numeric);
  char text[kMaxFieldText];
  writeBytes(statement, std::string_view(text, layNumber(value, field, text)));
  finishItem(statement, last);
}

void putNumber(FormatTemplate& statement, float value, bool last) {
  if (!std::isfinite(value)) {
    // Never met in a conversion (the numeric model stops before a value becomes
    // non-finite); written as an overflowing field so that it cannot pass for a number.
    fieldForItem(statement, FieldKind::Numeric);
    writeBytes(statement, std::isnan(value) ? "%NAN" : value < 0 ? "%-INF" : "%INF");
    finishItem(statement, last);
    return;
  }
  putNumber(statement, toDigits(value), last);
}

void putText(FormatTemplate& statement, std::string_view text, bool last) {
  fieldForItem(statement, FieldKind::OneCharacter);
  writeBytes(statement, text.empty() ? std::string_view(" ") : text.substr(0, 1));
  finishItem(statement, last);
}

}  // namespace sg
