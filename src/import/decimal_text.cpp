#include "import/decimal_text.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>

#include "services/errors/run_error.h"
#include "services/numbers/field_reader.h"

namespace sg {

namespace {

// A decimal number as its digits and a power of ten: (-1)^negative * digits * 10^exponent.
struct DecimalForm {
  bool negative = false;
  std::string digits;  // without leading zeros; empty for zero
  long exponent = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents beyond this are no coordinate any reader meant; they are refused rather than
// spelt out as millions of zeros.
constexpr long kLargestExponent = 400;

// Reads [+-]digits[.digits][(e|E)[+-]digits], then an optional "(digits)", the standard
// uncertainty of crystallographic files, which is not part of the value.
std::optional<DecimalForm> scanDecimal(std::string_view text) {
  DecimalForm form;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) form.negative = text[at++] == '-';
  bool anyDigit = false;
  for (; at < text.size() && isDigit(text[at]); ++at) {
    anyDigit = true;
    if (!form.digits.empty() || text[at] != '0') form.digits += text[at];
  }
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && isDigit(text[at]); ++at) {
      anyDigit = true;
      --form.exponent;
      if (!form.digits.empty() || text[at] != '0') form.digits += text[at];
    }
  }
  if (!anyDigit) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool negativePower = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negativePower = text[at++] == '-';
    if (at == text.size() || !isDigit(text[at])) return std::nullopt;
    long power = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
      if (power > kLargestExponent) return std::nullopt;
      power = power * 10 + (text[at] - '0');
    }
    form.exponent += negativePower ? -power : power;
  }
  if (at < text.size() && text[at] == '(') {
    std::size_t close = at + 1;
    while (close < text.size() && isDigit(text[close])) ++close;
    if (close == at + 1 || close + 1 != text.size() || text[close] != ')') return std::nullopt;
    at = text.size();
  }
  if (at != text.size()) return std::nullopt;
  if (form.digits.empty()) form.exponent = 0;
  const long placed = form.exponent + static_cast<long>(form.digits.size());
  if (placed > kLargestExponent || placed < -kLargestExponent) {
    if (form.digits.empty() || placed < -kLargestExponent) return DecimalForm{};  // zero
    return std::nullopt;
  }
  return form;
}

// Rounds to `keep` digits after the point (exponent >= -keep), half to even.
void roundToDecimals(DecimalForm& form, long keep) {
  if (form.exponent >= -keep) return;
  const long drop = -keep - form.exponent;  // digits to drop from the right, >= 1
  const long size = static_cast<long>(form.digits.size());
  form.exponent = -keep;
  if (drop > size) {  // below half of the last kept place
    form.digits.clear();
    return;
  }
  const std::size_t cut = static_cast<std::size_t>(size - drop);
  const std::string_view dropped = std::string_view(form.digits).substr(cut);
  const char first = dropped.front();
  const bool restZero = dropped.find_first_not_of('0', 1) == std::string_view::npos;
  std::string kept = form.digits.substr(0, cut);
  const bool lastOdd = !kept.empty() && (kept.back() - '0') % 2 == 1;
  const bool up = first > '5' || (first == '5' && (!restZero || lastOdd));
  if (up) {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[i - 1];
    }
  }
  // Leading zeros (from digits that were all dropped but rounding) and trailing zeros go.
  const std::size_t nonZero = kept.find_first_not_of('0');
  form.digits = nonZero == std::string::npos ? std::string() : kept.substr(nonZero);
}

// Plain positional text: no exponent, no trailing zeros after the point, "0" for zero.
std::string plainText(DecimalForm form) {
  if (form.digits.empty()) return "0";
  while (form.exponent < 0 && form.digits.back() == '0') {
    form.digits.pop_back();
    ++form.exponent;
  }
  std::string text = form.negative ? "-" : "";
  if (form.exponent >= 0) {
    text += form.digits;
    text.append(static_cast<std::size_t>(form.exponent), '0');
    return text;
  }
  const long size = static_cast<long>(form.digits.size());
  const long point = size + form.exponent;  // digits before the point
  if (point <= 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-point), '0');
    text += form.digits;
  } else {
    text += form.digits.substr(0, static_cast<std::size_t>(point));
    text += '.';
    text += form.digits.substr(static_cast<std::size_t>(point));
  }
  return text;
}

}  // namespace

std::optional<std::string> shiftedText(std::string_view decimal, long shift, long decimals) {
  std::optional<DecimalForm> form = scanDecimal(decimal);
  if (!form) return std::nullopt;
  if (!form->digits.empty()) form->exponent += shift;
  roundToDecimals(*form, decimals);
  return plainText(*form);
}

// Angstrom -> hundredths of an angstrom, two decimals.
std::optional<std::string> hundredthsText(std::string_view decimal) {
  return shiftedText(decimal, 2, 2);
}

std::string shortestText(double value) {
  char buffer[64];
  const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (end.ec != std::errc()) return "nan";
  return std::string(buffer, end.ptr);
}

// The converter's own reading of the field (readSingle with its factor for coordinates)
// draws the line exactly. It examines the first 255 characters, which for a text longer
// than that are a whole number of 255 digits, far beyond the line either way.
constexpr float kConverterScale = 0.01F;

bool converterHolds(std::string_view hundredths) {
  try {
    static_cast<void>(readSingle(hundredths, kConverterScale));
  } catch (const RunError&) {
    return false;
  }
  return true;
}

bool endsInUncertainty(std::string_view decimal) {
  return !decimal.empty() && decimal.back() == ')';
}

}  // namespace sg
