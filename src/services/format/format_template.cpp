#include "services/format/format_template.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>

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

void prepareFill(FormatTemplate& statement);
SingleLayout singleLayout(const FieldSpec& field);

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
    piece.fieldStart = static_cast<std::uint32_t>(position);
    if (position < pattern.size()) piece.field = scanField(pattern, position);
    if (piece.field.kind == FieldKind::Numeric) piece.layout = singleLayout(piece.field);
    statement.pieces.push_back(piece);
    if (piece.field.kind == FieldKind::None) break;
  }
  prepareFill(statement);
}

// --- The statement -----------------------------------------------------------------------

// The bytes of an item (the literal text before its field, the field, the literal text
// after it) are collected and handed to the sink together when the item is done, or before
// a RunError, so that the sink sees the same bytes in the same order with fewer calls.
void handOver(FormatTemplate& statement) {
  if (statement.heldCount == 0) return;
  const std::size_t count = statement.heldCount;
  statement.heldCount = 0;
  statement.sink.writeBytes(statement.sink.target, std::string_view(statement.held.data(), count));
}

// Room for `count` (at most the held buffer's size) more bytes of the item, handing the
// held bytes over first when they would not fit.
char* reserveHeld(FormatTemplate& statement, std::size_t count) {
  if (count > statement.held.size() - statement.heldCount) handOver(statement);
  return statement.held.data() + statement.heldCount;
}

void writeBytes(FormatTemplate& statement, std::string_view bytes) {
  if (bytes.size() > statement.held.size()) {
    handOver(statement);
    statement.sink.writeBytes(statement.sink.target, bytes);
    return;
  }
  std::memcpy(reserveHeld(statement, bytes.size()), bytes.data(), bytes.size());
  statement.heldCount += bytes.size();
}

[[noreturn]] void failStatement(FormatTemplate& statement, ErrorCode code) {
  handOver(statement);
  raiseError(code);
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
      failStatement(statement, ErrorCode::IllegalFunctionCall);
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
    if (statement.pending < 0) failStatement(statement, ErrorCode::IllegalFunctionCall);
  }
  const FieldSpec& field = statement.pieces[static_cast<std::size_t>(statement.pending)].field;
  if (field.kind != wanted) failStatement(statement, ErrorCode::TypeMismatch);
  return field;
}

// After a field's text: the literal text up to the next field or the pattern's end, then,
// for the last item, the line end, which leaves the statement with nothing pending. The
// item's bytes go to the sink now, or, within putItems, with the last item's.
void finishItem(FormatTemplate& statement, bool last, bool handOverNow = true) {
  scanFrom(statement, statement.pending + 1);
  if (handOverNow || last) handOver(statement);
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

// The integer digits of a value rounded to the field (`shown`; none for a zero).
int wholeDigitsOf(const DigitForm& shown, bool zero) {
  return zero || shown.exponent < 0 ? 0 : shown.exponent;
}

bool needsExponential(const DigitForm& shown, bool zero, bool negative, const FieldSpec& field) {
  return wholeDigitsOf(shown, zero) + (negative ? 1 : 0) > field.before + kMaxFullExcess;
}

// What comes before the integer digits of a value written in full: blanks, or a "%" when it
// needs up to kMaxFullExcess positions more than the field has; then its sign, and a 0 for
// a value below 1 when the field has room for it.
char* putLead(char* out, int wholeDigits, bool negative, const FieldSpec& field) {
  const int needed = wholeDigits + (negative ? 1 : 0);
  bool leadingZero = false;
  if (needed > field.before) {
    *out++ = '%';
  } else {
    leadingZero = wholeDigits == 0 && needed < field.before;
    for (int b = field.before - needed - (leadingZero ? 1 : 0); b > 0; --b) *out++ = ' ';
  }
  if (negative) *out++ = '-';
  if (leadingZero) *out++ = '0';
  return out;
}

// The field's text of a value already rounded to its last decimal place, in full.
std::size_t layRounded(const DigitForm& shown, bool zero, bool negative, const FieldSpec& field,
                       char* out) {
  char* const start = out;
  // A zero has no digits and its point right before the decimals.
  const int count = zero ? 0 : shown.count;
  const int exponent = zero ? 0 : shown.exponent;
  const int wholeDigits = wholeDigitsOf(shown, zero);
  out = putLead(out, wholeDigits, negative, field);
  for (int t = 0; t < wholeDigits; ++t) *out++ = digitAt(shown, count, t);
  out = putDecimalPart(out, shown, count, exponent, field);
  return static_cast<std::size_t>(out - start);
}

// The decimals a single's field may have for the bits way (roundFromBits), and the magnitude
// below which it serves: with at most 5 integer digits and 6 decimals, the 16 digits that
// toDigits keeps reach at least 5 places beyond the field's last.
constexpr int kMaxBitsDecimals = 6;
constexpr float kMaxBitsMagnitude = 100000.0F;
// The bit pattern of the smallest magnitude it serves, 2^-37 (biased exponent 90): below
// 100000 a single is m / 2^s with s >= 7, and s <= 60 keeps the shifts of roundFromBits
// within 64 bits, where 150 - 90 = 60. Smaller ones are zeros, subnormals and values
// that no field of up to six decimals shows but as 0, which the general way lays out.
constexpr std::uint32_t kBitsFloor = std::uint32_t{90} << 23;
constexpr const char* kDigitPairs =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Fields whose digits before and after the point number at most this take fitDigits.
constexpr int kWordDigits = 8;
// 10^0 … 10^8: the scales of up to kMaxBitsDecimals decimals and the limits of fitDigits.
constexpr std::uint64_t kTens[kWordDigits + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
constexpr std::uint64_t kZeroBytes = 0x3030303030303030u;  // "0" in every byte
constexpr std::uint64_t kBitFour = 0x1010101010101010u;    // a "0" less this is a blank

__extension__ typedef unsigned __int128 Uint128;

// floor(n / 10^d) as the top 64 bits of n × kInverseTens[d], exactly for every n below
// 2^40 (here n = |value| × 10^d rounded, below 10^11 < 2^37). For d >= 1 the entry is
// floor(2^64 / 10^d) + 1 = (2^64 + e) / 10^d with 0 < e <= 10^d, so n × entry / 2^64
// exceeds n / 10^d by n × e / (10^d × 2^64) < 2^40 / 2^64 = 2^-24: never enough to reach
// the next whole number, which lies at least 1 / 10^d >= 2^-20 above a quotient that is
// not whole, and at 1 above one that is. For d = 0 the quotient is n itself; 2^64 does not
// fit the table, so that entry is unused and kept 0.
constexpr std::uint64_t inverseTen(std::uint64_t power) {
  return power == 1 ? 0 : static_cast<std::uint64_t>((Uint128{1} << 64) / power) + 1;
}
constexpr std::uint64_t kInverseTens[kMaxBitsDecimals + 1] = {
    inverseTen(kTens[0]), inverseTen(kTens[1]), inverseTen(kTens[2]),
    inverseTen(kTens[3]), inverseTen(kTens[4]), inverseTen(kTens[5]),
    inverseTen(kTens[6])};

// rounded / 10^decimals, as above.
std::uint64_t wholePart(std::uint64_t rounded, int decimals) {
  if (decimals == 0) return rounded;
  return static_cast<std::uint64_t>((Uint128{rounded} * kInverseTens[decimals]) >> 64);
}
// What laySingle may write: a field's text and, past its end, the rest of six decimals
// (at most kMaxBitsDecimals more bytes).
constexpr std::size_t kLayRoom = kMaxFieldText + kMaxBitsDecimals;

constexpr char kBlanks[kMaxFieldPositions + 1] = "                        ";

// The point and the field's decimals of `decimals` (below 10^decimals); nothing for a
// field without a point. The decimals are written as six, `decimals` × 10^(6 - decimals)
// in three pairs without a loop, and the field ends after its own: up to 6 - decimals
// bytes beyond it are written and left to be overwritten (kLayRoom holds them).
char* putDecimalsFromBits(char* out, std::uint32_t decimals, const FieldSpec& field) {
  if (!field.point) return out;
  *out++ = '.';
  if (field.decimals == 0) return out;
  const auto six =
      static_cast<std::uint32_t>(decimals * kTens[kMaxBitsDecimals - field.decimals]);
  std::memcpy(out, kDigitPairs + 2 * (six / 10000), 2);
  std::memcpy(out + 2, kDigitPairs + 2 * (six / 100 % 100), 2);
  std::memcpy(out + 4, kDigitPairs + 2 * (six % 100), 2);
  return out + field.decimals;
}

// The eight decimal digits of n < 10^8, zeros first where it has fewer, as the ASCII bytes
// of a word whose first byte in memory (its lowest on a little-endian machine) is the most
// significant digit. Each step works on every lane of the word with one multiply: n is
// cut into two halves of four digits (32-bit lanes), each half into two pairs (16-bit
// lanes), each pair into two digits (bytes). v / 100 for v < 10^4 is v × 10486 / 2^20
// (10486 / 2^20 exceeds 1/100 by less than 2.4 × 10^-7, so 9999 gains less than 0.0024,
// short of the next whole number by at least 0.01), and v / 10 for v < 100 is v × 103 /
// 2^10 (103 / 2^10 exceeds 1/10 by 5.9 × 10^-4, 99 gains less than 0.06); the products stay
// below 2^27 and 2^14, within their lanes, and the masks drop what the shifts bring down
// from the lane above. Each step puts the quotient q of a lane's v in its lower half and
// the remainder v − k × q in its upper half: v << w − q × (k << w) + q, one multiply and
// add in the arithmetic of 64 bits, where the lanes' values keep to their halves.
std::uint64_t eightDigits(std::uint32_t n) {
  constexpr std::uint64_t kLow7 = 0x7Fu | std::uint64_t{0x7F} << 32;
  constexpr std::uint64_t kLow4 = 0x000F000F000F000Fu;
  const std::uint64_t high = n / 10000;
  const std::uint64_t halves = (std::uint64_t{n} << 32) + high * (1 - (std::uint64_t{10000} << 32));
  const std::uint64_t hundreds = (halves * 10486 >> 20) & kLow7;
  const std::uint64_t pairs = (halves << 16) + hundreds * (1 - (std::uint64_t{100} << 16));
  const std::uint64_t tens = (pairs * 103 >> 10) & kLow4;
  return (pairs << 8) + tens * (1 - (std::uint64_t{10} << 8)) + kZeroBytes;
}

// The layout of a numeric field. The first before − 1 positions may turn blank; the last
// one before the point keeps its 0 for a value below 1 (or takes the sign).
SingleLayout singleLayout(const FieldSpec& field) {
  SingleLayout layout;
  const int width = field.before + field.decimals;
  if (field.decimals <= kMaxBitsDecimals) {
    layout.scale = kTens[field.decimals];
    layout.bitsSpan = std::bit_cast<std::uint32_t>(kMaxBitsMagnitude) - kBitsFloor;
  }
  if (width <= kWordDigits) {
    layout.limit = kTens[width];
    layout.digitShift = static_cast<std::uint8_t>(8 * (kWordDigits - width));
    // before − 1 <= 7 bytes, so the shift is below 64.
    layout.leadBlanks = kBitFour & ((std::uint64_t{1} << (8 * (field.before - 1))) - 1);
    if (field.decimals != 0) layout.pointShift = static_cast<std::uint8_t>(8 * field.before);
  }
  layout.length = static_cast<std::uint8_t>(width + (field.point ? 1 : 0));
  return layout;
}

// The field's text of `rounded` (|value| in units of its last place) when it fits the field
// without a "%", from one word of digits: the whole digits' leading zeros turned into
// blanks (keeping a 0 before the point), the sign in the last blank, the point put in;
// its length is the field's (layout.length). False when the value does not fit, the field
// has more than kWordDigits digits, the sign finds no blank, or on a big-endian machine:
// then the caller's general steps, which also give a value below 1 with its sign in a
// field of one position before the point ("-.500"). Writes up to kFitRoom bytes at `out`.
constexpr std::size_t kFitRoom = 2 * kWordDigits + 1;
static_assert(kFitRoom <= kLayRoom);
[[gnu::always_inline]] inline bool fitDigits(std::uint64_t rounded, bool negative,
                                             const FieldSpec& field, const SingleLayout& layout,
                                             char* out) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (rounded >= layout.limit) return false;
  // The field's digits at the word's first before + decimals bytes; the bytes after them
  // are zero.
  const std::uint64_t digits =
      eightDigits(static_cast<std::uint32_t>(rounded)) >> layout.digitShift;
  // A byte of `marks` is 0 for a "0", 1 to 9 for another digit (its lowest set bit among
  // bits 0 to 3), 0x30 after the digits. The bits below the lowest set bit of `marks`
  // take in every leading "0" but no bit 4 of the first other byte: bit four of each
  // leading "0" within the first before − 1 positions turns it into a blank.
  const std::uint64_t marks = digits ^ kZeroBytes;
  const std::uint64_t blankBits = ((marks & (0 - marks)) - 1) & layout.leadBlanks;
  const std::uint64_t text = digits - blankBits;
  std::memcpy(out, &text, sizeof text);
  if (negative) {
    if (blankBits == 0) return false;
    // The last blank's bit four is bit 8 × (blanks − 1) + 4 of blankBits.
    const int blanks = (std::bit_width(blankBits) + 3) / 8;
    out[blanks - 1] = '-';
  }
  const int before = field.before;
  if (layout.pointShift != 0) {  // a point and decimals
    out[before] = '.';
    const std::uint64_t decimals = text >> layout.pointShift;
    std::memcpy(out + before + 1, &decimals, sizeof decimals);
  } else if (field.point) {
    out[before] = '.';
  }
  return true;
}

// |value| × 10^decimals rounded half up, exactly, into `rounded`, and the sign that the
// field shows; false for values that this does not serve (too large, very small, not
// finite, or a field of more than kMaxBitsDecimals decimals).
//
// It agrees with the general way, which rounds to 16 significant digits first and then to
// the field. That first rounding moves x = |value| × 10^d (d decimals) by at most
// 0.5 × 10^(e − 15 + d) with 10^e <= |value|, less than 2^(23 − s) × 10^(d − 15) for
// |value| = m / 2^s, 2^23 <= m < 2^24. It could only change the field's rounding by
// lifting a fraction of x below one half to one half (a fraction of one half or more
// stays there: k + 1/2 in units of the last place has at most d + 6 <= 16 digits below
// 100000, and rounding to 16 digits keeps its order with such numbers). But x is
// m × 5^d / 2^(s − d) (a whole number when s <= d), so a fraction below one half lies at
// least 2^(d − s) below it, and the lift would need 2^(d − s) < 2^(23 − s) × 10^(d − 15),
// that is 5^(15 − d) < 2^8: never for d <= 11. So no window near one half is left out.
constexpr bool firstRoundingCannotReachHalf(int decimals) {
  std::uint64_t fives = 1;
  for (int i = 0; i < 15 - decimals; ++i) fives *= 5;
  return fives >= 256 && decimals + 6 <= 16;
}
static_assert(firstRoundingCannotReachHalf(kMaxBitsDecimals));

[[gnu::always_inline]] inline bool roundFromBits(float value, const SingleLayout& layout,
                                                 std::uint64_t& rounded, bool& negative) {
  // A positive single's bit pattern grows with its magnitude, so one unsigned comparison
  // of |value|'s pattern tells [2^-37, 100000) from the rest (below it the difference wraps
  // around; infinities and NaN lie above).
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
  if (magnitude - kBitsFloor >= layout.bitsSpan) {
    // A zero of either sign has the zero form, without a sign.
    if (magnitude != 0 || layout.bitsSpan == 0) return false;
    rounded = 0;
    negative = false;
    return true;
  }
  // |value| = m / 2^s with 7 <= s <= 60.
  const int s = 150 - static_cast<int>(magnitude >> 23);
  const std::uint64_t scaled = std::uint64_t{(bits & 0x7FFFFFu) | 0x800000u} * layout.scale;
  // Half up: (scaled + 2^(s − 1)) / 2^s, which is (scaled / 2^(s − 1) + 1) / 2 rounded
  // down at each step. (scaled < 2^24 × 10^6 < 2^44.)
  rounded = ((scaled >> (s - 1)) + 1) >> 1;
  negative = (bits >> 31) != 0;
  return true;
}

// layNumber(toDigits(value), field) from `rounded` and `negative` (roundFromBits) for the
// values that fitDigits leaves: a "%" form written in full, a field of more than
// kWordDigits digits. Returns 0 for a value that wants the exponential form. `out` holds
// kLayRoom bytes.
std::size_t layRoundedBits(std::uint64_t rounded, bool negative, const FieldSpec& field,
                           char* out) {
  // By a multiply: a division by a table value would be a slow division instruction.
  const std::uint64_t whole = wholePart(rounded, field.decimals);  // at most 100000
  const auto decimals =
      static_cast<std::uint32_t>(rounded - whole * kTens[field.decimals]);
  int wholeDigits = 0;
  while (wholeDigits <= kMaxBitsDecimals && whole >= kTens[wholeDigits]) ++wholeDigits;
  const int needed = wholeDigits + (negative ? 1 : 0);
  if (needed > field.before + kMaxFullExcess) return 0;
  if (needed > field.before) {
    // The "%" form, from the left as layRounded writes it.
    char* const start = out;
    out = putLead(out, wholeDigits, negative, field);
    for (int t = wholeDigits - 1; t >= 0; --t) {
      *out++ = static_cast<char>('0' + whole / kTens[t] % 10);
    }
    return static_cast<std::size_t>(putDecimalsFromBits(out, decimals, field) - start);
  }
  // Within the field's width: the positions before the point are blanks (one fixed-size
  // store of kMaxFieldPositions, which the kMaxFieldText of `out` holds), overwritten from
  // the right by the digits, two at a time, or by a 0 for a value below 1 when there is
  // room, and then by the sign.
  static_assert(kMaxFieldPositions <= kMaxFieldText);
  std::memcpy(out, kBlanks, kMaxFieldPositions);
  char* const end = putDecimalsFromBits(out + field.before, decimals, field);
  char* at = out + field.before;
  if (wholeDigits == 0) {
    if (needed < field.before) *--at = '0';
  } else {
    auto w = static_cast<std::uint32_t>(whole);
    for (; w >= 100; w /= 100) {
      at -= 2;
      std::memcpy(at, kDigitPairs + 2 * (w % 100), 2);
    }
    if (w >= 10) {
      at -= 2;
      std::memcpy(at, kDigitPairs + 2 * w, 2);
    } else {
      *--at = static_cast<char>('0' + w);
    }
  }
  if (negative) *--at = '-';
  return static_cast<std::size_t>(end - out);
}

// The text of a single in a numeric field for the values that the bits way does not
// serve: non-finite ones, and those that layNumber writes from their digit form.
std::size_t layOtherSingle(float value, const FieldSpec& field, char* out) {
  if (!std::isfinite(value)) {
    // Never met in a conversion (the numeric model stops before a value becomes
    // non-finite); written as an overflowing field so that it cannot pass for a number.
    const std::string_view text = std::isnan(value) ? "%NAN" : value < 0 ? "%-INF" : "%INF";
    std::memcpy(out, text.data(), text.size());
    return text.size();
  }
  return layNumber(toDigits(value), field, out);
}

// The text of a single in the numeric field of `piece` at `out` (kLayRoom bytes); returns
// its length. The usual value, one that fits a field of up to kWordDigits digits, takes
// the inlined steps only.
[[gnu::always_inline]] inline std::size_t laySingle(float value, const TemplatePiece& piece,
                                                    char* out) {
  std::uint64_t rounded = 0;
  bool negative = false;
  if (roundFromBits(value, piece.layout, rounded, negative)) {
    if (fitDigits(rounded, negative, piece.field, piece.layout, out)) return piece.layout.length;
    if (const std::size_t length = layRoundedBits(rounded, negative, piece.field, out);
        length != 0) {
      return length;
    }
  }
  return layOtherSingle(value, piece.field, out);
}

// The text of a single in the pending numeric field, added to the held bytes.
void holdSingle(FormatTemplate& statement, float value) {
  const TemplatePiece& piece = statement.pieces[static_cast<std::size_t>(statement.pending)];
  statement.heldCount += laySingle(value, piece, reserveHeld(statement, kLayRoom));
}

// The text of a one-character field: the text's first character, a blank for none.
void holdCharacter(FormatTemplate& statement, std::string_view text) {
  writeBytes(statement, text.empty() ? std::string_view(" ") : text.substr(0, 1));
}

void putSingle(FormatTemplate& statement, float value, bool last, bool handOverNow) {
  fieldForItem(statement, FieldKind::Numeric);
  holdSingle(statement, value);
  finishItem(statement, last, handOverNow);
}

void putOneCharacter(FormatTemplate& statement, std::string_view text, bool last,
                     bool handOverNow) {
  fieldForItem(statement, FieldKind::OneCharacter);
  holdCharacter(statement, text);
  finishItem(statement, last, handOverNow);
}

// The literal text of `piece` at `out`, copied in blocks of kLiteralPadding from the padded
// pattern: up to kLiteralPadding bytes past its end are written and left to be
// overwritten (fillRoom counts them). Returns the end of the literal text.
char* putLiteral(const FormatTemplate& statement, const TemplatePiece& piece, char* out) {
  // At least one block, even for an empty piece: the usual literal text takes one block
  // without a loop test before it.
  const char* from = statement.paddedPattern.data() + piece.literalStart;
  const std::size_t length = piece.literalLength;
  std::memcpy(out, from, kLiteralPadding);
  for (std::size_t done = kLiteralPadding; done < length; done += kLiteralPadding) {
    std::memcpy(out + done, from + done, kLiteralPadding);
  }
  return out + length;
}

void prepareFill(FormatTemplate& statement) {
  statement.paddedPattern.assign(statement.pattern);
  statement.paddedPattern.append(kPatternPadding, '\0');
  std::size_t room = 0;
  for (const TemplatePiece& piece : statement.pieces) {
    // A literal piece in whole blocks; a numeric field's text with what laySingle may
    // write past it; a one-character field's character.
    const std::size_t blocks = (piece.literalLength + kLiteralPadding - 1) / kLiteralPadding;
    room += (blocks == 0 ? 1 : blocks) * kLiteralPadding;
    if (piece.field.kind == FieldKind::Numeric) room += kLayRoom;
    if (piece.field.kind == FieldKind::OneCharacter) room += 1;
  }
  statement.fillRoom = room <= statement.held.size() ? room : 0;
  statement.fillItems = statement.fillRoom != 0 ? statement.pieces.size() - 1 : 0;
  // layOverImage writes the pattern in whole blocks of kPatternPadding, up to kFitRoom
  // bytes from a numeric field's start, and kLiteralPadding bytes right after its end.
  bool image = statement.fillRoom != 0;
  std::size_t imageRoom = (statement.pattern.size() + kPatternPadding - 1) / kPatternPadding *
                          kPatternPadding;
  for (const TemplatePiece& piece : statement.pieces) {
    if (piece.field.kind != FieldKind::Numeric) continue;
    if (piece.layout.limit == 0) image = false;
    const std::size_t start = piece.fieldStart;
    imageRoom =
        std::max({imageRoom, start + kFitRoom, start + piece.layout.length + kLiteralPadding});
  }
  statement.fillByImage = image && imageRoom <= statement.fillRoom;
}

}  // namespace

OutputSink textSink(Text& line) { return OutputSink{&appendToText, &endTextLine, &line}; }

std::size_t layNumber(const DigitForm& value, const FieldSpec& field, char* out) {
  // Round to the field's last decimal place: k significant digits reach the field.
  DigitForm shown = value;
  bool zero = isZero(value);
  const int reaching = value.exponent + field.decimals;
  if (!zero && reaching < 0) zero = true;
  if (!zero && reaching < value.count) {
    shown = roundDigits(value, reaching);
    zero = isZero(shown);
  }
  if (needsExponential(shown, zero, value.negative, field)) {
    *out = '%';
    return static_cast<std::size_t>(putExponential(out + 1, value, field) - out);
  }
  return layRounded(shown, zero, value.negative, field, out);
}

void beginTemplate(FormatTemplate& statement, std::string_view pattern, OutputSink sink) {
  if (statement.pieces.empty() || statement.pattern != pattern) {
    statement.pattern.assign(pattern);
    parsePattern(statement);
  }
  statement.pending = -1;
  statement.sink = sink;
}

void beginTemplateAgain(FormatTemplate& statement, const OutputSink& sink) {
  if (statement.pieces.empty()) parsePattern(statement);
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
  putSingle(statement, value, last, true);
}

void putText(FormatTemplate& statement, std::string_view text, bool last) {
  putOneCharacter(statement, text, last, true);
}

namespace {

// The line of layFill laid out over a copy of the whole pattern (on a statement whose
// fillByImage is set): when each number's text fits its field exactly, every field's text
// lies at the field's own place in the pattern. Returns 0 when an item is not of its
// field's kind or a number's text is not as wide as its field (then what it wrote at `out`
// is no one's).
std::size_t layOverImage(const FormatTemplate& statement, std::span<const TemplateItem> items,
                         char* out) {
  const char* const image = statement.paddedPattern.data();
  const std::size_t length = statement.pattern.size();
  // At least one block, the usual pattern's first, without a loop test before it.
  std::memcpy(out, image, kPatternPadding);
  for (std::size_t done = kPatternPadding; done < length; done += kPatternPadding) {
    std::memcpy(out + done, image + done, kPatternPadding);
  }
  const TemplatePiece* const pieces = statement.pieces.data();  // not reloaded after stores
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TemplatePiece& piece = pieces[i];
    const TemplateItem& item = items[i];
    if (piece.field.kind != (item.isText ? FieldKind::OneCharacter : FieldKind::Numeric)) {
      return 0;
    }
    const std::size_t at = piece.fieldStart;
    if (item.isText) {
      out[at] = item.text.empty() ? ' ' : item.text[0];
      continue;
    }
    std::uint64_t rounded = 0;
    bool negative = false;
    if (!roundFromBits(item.number, piece.layout, rounded, negative) ||
        !fitDigits(rounded, negative, piece.field, piece.layout, out + at)) {
      return 0;
    }
    // fitDigits writes up to kFitRoom bytes, at most kLiteralPadding past the field: the
    // pattern's own bytes there are put back.
    static_assert(kFitRoom <= kLiteralPadding + 1);
    const std::size_t end = at + piece.layout.length;
    std::memcpy(out + end, image + end, kLiteralPadding);
  }
  return length;
}

// layFill piece by piece: literal text, field, literal text, ...
[[gnu::noinline]] std::size_t layPieces(const FormatTemplate& statement,
                                        std::span<const TemplateItem> items, char* out) {
  char* const start = out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TemplatePiece& piece = statement.pieces[i];
    const TemplateItem& item = items[i];
    if (piece.field.kind != (item.isText ? FieldKind::OneCharacter : FieldKind::Numeric)) {
      return 0;
    }
    out = putLiteral(statement, piece, out);
    if (item.isText) {
      *out++ = item.text.empty() ? ' ' : item.text[0];
    } else {
      out += laySingle(item.number, piece, out);
    }
  }
  out = putLiteral(statement, statement.pieces.back(), out);
  return static_cast<std::size_t>(out - start);
}

// The whole line of items that fill the pattern exactly (in order, each of its field's
// kind, on a statement with nothing pending or held), laid out at `out`, which has
// fillRoom bytes, with nothing to check on the way but each item's kind: over the
// pattern's image when it can (inline, the usual line), otherwise piece by piece. Returns
// the line's length, or 0 when an item is not of its field's kind (then what it wrote at
// `out` is no one's).
[[gnu::always_inline]] inline std::size_t layFill(const FormatTemplate& statement,
                                                  std::span<const TemplateItem> items,
                                                  char* out) {
  if (statement.fillByImage) {
    if (const std::size_t length = layOverImage(statement, items, out); length != 0) {
      return length;
    }
  }
  return layPieces(statement, items, out);
}

}  // namespace

void putItems(FormatTemplate& statement, std::span<const TemplateItem> items) {
  // A line of items that may fill the pattern: laid out at the sink's own room when it has
  // one, otherwise in the held bytes, and handed over with its line end. A line whose
  // items turn out not to fill it goes item by item below, nothing of it committed.
  if (!items.empty() && items.size() == statement.fillItems && statement.pending < 0 &&
      statement.heldCount == 0) {
    const OutputSink& sink = statement.sink;
    if (char* const room = sink.room != nullptr ? sink.room(sink.target, statement.fillRoom)
                                                : nullptr;
        room != nullptr) {
      if (const std::size_t length = layFill(statement, items, room); length != 0) {
        statement.pending = -1;
        sink.endInPlace(sink.target, length);
        return;
      }
    } else if (const std::size_t length = layFill(statement, items, statement.held.data());
               length != 0) {
      statement.pending = -1;
      if (sink.writeLastBytes != nullptr) {
        sink.writeLastBytes(sink.target, std::string_view(statement.held.data(), length));
      } else {
        statement.heldCount = length;
        handOver(statement);
        sink.endLine(sink.target);
      }
      return;
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool last = i + 1 == items.size();
    if (items[i].isText) {
      putOneCharacter(statement, items[i].text, last, false);
    } else {
      putSingle(statement, items[i].number, last, false);
    }
  }
}

}  // namespace sg
