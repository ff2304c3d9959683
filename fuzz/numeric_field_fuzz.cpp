// A numeric template field on arbitrary singles and layouts.
//
// Input: 4 bytes of a single's bits, 3 bytes of layout (positions before the point, whether
// there is a point, decimals), then literal text for before and after the field. The field
// is filled through a whole template statement written into a buffer.
//
// Checks: the statement writes the literal text before the field, the field's text
// (layNumber), the literal text after it and CR LF; a field of more than 24 positions is
// RunError 5 after the text before it; a field that fits is exactly its width (9 for
// #####.###) and is blanks, an optional "-", digits and the decimals; an overflowing one
// starts with "%" and is wider; the minus sign shows exactly for negative values; and
// the text read back as a number is the value to within half a unit of its last digit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/format/field_layout.h"
#include "services/format/format_template.h"
#include "services/numbers/digits.h"
#include "services/numbers/number_reader.h"
#include "support/run_error.h"

namespace {

[[noreturn]] void fail(const char* what, float value, const std::string& pattern,
                       const std::string& written) {
  std::fprintf(
      stderr,
      "numeric field property broken: %s\n  value %.9g (bits %08X)\n"
      "  pattern \"%s\"\n  written \"%s\"\n",
      what, static_cast<double>(value),
      [&] {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
      }(),
      pattern.c_str(), written.c_str());
  std::abort();
}

// The literal text of the template: anything but the field characters (and NUL, so that
// the report prints whole).
std::string literal(const std::uint8_t* data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '#' && data[i] != '!' && data[i] != 0) text += static_cast<char>(data[i]);
  }
  return text;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// The fixed form: blanks, an optional "-", digits, and with a point exactly `decimals`
// digits after it. There is at least one digit before the point unless a "-" took the
// field's only free position (-0.5 in #.### is "-.500", -0.0001 in # is "-").
bool fixedShape(const std::string& text, bool point, int decimals) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && text[i] == '-') ++i;
  const std::size_t firstDigit = i;
  while (i < text.size() && digit(text[i])) ++i;
  if (i == firstDigit && (i == 0 || text[i - 1] != '-')) return false;
  if (!point) return i == text.size();
  if (i == text.size() || text[i] != '.') return false;
  ++i;
  const std::size_t decimalsStart = i;
  while (i < text.size() && digit(text[i])) ++i;
  return i == text.size() && i - decimalsStart == static_cast<std::size_t>(decimals);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return 0;
  float value;
  std::memcpy(&value, data, 4);
  const int before = 1 + data[4] % 26;
  const bool point = (data[5] & 1) != 0;
  const int decimals = point ? data[6] % 26 : 0;
  const std::size_t split = 7 + (size - 7) / 2;
  const std::string head = literal(data + 7, split - 7);
  std::string tail = literal(data + split, size - split);
  // A point right after the "#" run would belong to the field.
  if (tail.starts_with('.')) tail[0] = ' ';

  std::string pattern = head + std::string(static_cast<std::size_t>(before), '#');
  if (point) pattern += "." + std::string(static_cast<std::size_t>(decimals), '#');
  pattern += tail;
  const int width = before + (point ? 1 + decimals : 0);

  sg::Text line;
  sg::FormatTemplate statement;
  sg::beginTemplate(statement, pattern, sg::textSink(line));
  if (const auto error = sg::raisedBy([&] { sg::putNumber(statement, value, true); })) {
    if (error != sg::ErrorCode::IllegalFunctionCall || width <= sg::kMaxFieldPositions ||
        line != head) {
      fail("an unexpected RunError", value, pattern, line);
    }
    return 0;
  }
  if (width > sg::kMaxFieldPositions)
    fail("a field wider than 24 was laid out", value, pattern, line);
  if (line.size() < head.size() + tail.size() + 2 || line.compare(0, head.size(), head) != 0 ||
      line.compare(line.size() - tail.size() - 2, std::string::npos, tail + "\r\n") != 0) {
    fail("the literal text around the field is not as in the pattern", value, pattern, line);
  }
  const std::string field = line.substr(head.size(), line.size() - head.size() - tail.size() - 2);

  if (!std::isfinite(value)) {
    const char* expected = std::isnan(value) ? "%NAN" : value < 0 ? "%-INF" : "%INF";
    if (field != expected) fail("a non-finite value is not written as such", value, pattern, line);
    return 0;
  }
  sg::FieldSpec spec;
  spec.kind = sg::FieldKind::Numeric;
  spec.before = before;
  spec.point = point;
  spec.decimals = decimals;
  char laid[sg::kMaxFieldText];
  const std::size_t length = sg::layNumber(sg::toDigits(value), spec, laid);
  if (field != std::string(laid, length))
    fail("the statement and layNumber differ", value, pattern, line);

  const bool overflows = !field.empty() && field[0] == '%';
  if (!overflows) {
    if (static_cast<int>(field.size()) != width)
      fail("a field that fits is not its width", value, pattern, line);
    if (!fixedShape(field, point, decimals))
      fail("a field that fits is malformed", value, pattern, line);
  } else if (static_cast<int>(field.size()) <= width) {
    fail("an overflowing field is not wider than the field", value, pattern, line);
  }

  // The sign: "-" in the mantissa exactly for a negative value (zero of either sign is
  // not negative).
  const std::string number = overflows ? field.substr(1) : field;
  const std::size_t exponentAt = number.find('E');
  const std::string mantissa = number.substr(0, exponentAt);
  if ((mantissa.find('-') != std::string::npos) != (value < 0)) {
    fail("the minus sign does not match the value's sign", value, pattern, line);
  }

  // Read back, the text is the value to within half a unit of its last digit (plus the
  // reader's own rounding, far below that).
  int scale = -decimals;
  if (exponentAt != std::string::npos) scale += std::atoi(number.c_str() + exponentAt + 1);
  const double back = sg::readNumber(number);
  const double halfUnit = 0.5 * std::pow(10.0, scale);
  const double exact = static_cast<double>(value);
  if (std::fabs(back - exact) > halfUnit * (1 + 1e-9) + std::fabs(exact) * 1e-15) {
    fail("the text read back is not the value", value, pattern, line);
  }
  return 0;
}
