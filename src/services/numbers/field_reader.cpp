#include "services/numbers/field_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "services/numbers/number_reader.h"
#include "services/numbers/numeric.h"
#include "services/numbers/plain_fields.h"

namespace sg {

using plain_detail::nearestSingle;
using plain_detail::PlainDecimal;
using plain_detail::scanPlain;

std::size_t readPlainFields(std::string_view text, char delimiter,
                            std::span<const FieldFactor> factors, float* results,
                            std::size_t& length) {
  return readPlainFieldsInline(text, delimiter, factors, results, length);
}

float readSingle(std::string_view text, float factor) {
  return readSingle(text, fieldFactor(factor));
}

float readSingleNoting(std::string_view text, const FieldFactor& factor, FieldNote& note) {
  PlainDecimal plain;
  float result = 0;
  const char* const end = text.data() + text.size();
  // (scanPlain gives null for a text without digits, which an empty view's end may be too.)
  const char* const stop = scanPlain(text.data(), end, plain);
  if (stop != nullptr && stop == end && nearestSingle(plain, factor, result)) {
    note = FieldNote{};
    return result;
  }
  const NumberReading reading = readNumberNoting(text);
  note.value = reading.value;
  note.stop = reading.end;
  // What follows the number's end is ignored; blanks there hide nothing.
  const bool rest = text.find_first_not_of(" \t\n\r", reading.end) != std::string_view::npos;
  note.reading = !reading.anyDigit ? FieldReading::NoDigit
                 : rest            ? FieldReading::StoppedEarly
                                   : FieldReading::Whole;
  return factor.value == 1.0F ? storeSingle(reading.value)
                              : scaleToSingle(reading.value, factor.value);
}

float readSingle(std::string_view text, const FieldFactor& factor) {
  FieldNote note;
  return readSingleNoting(text, factor, note);
}

}  // namespace sg
