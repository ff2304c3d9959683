// A single in a numeric field: putNumber lays most singles out straight from their bits;
// the text must be the one that the digit form gives (layNumber of toDigits) for every one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "services/format/field_layout.h"
#include "services/format/format_template.h"
#include "services/numbers/bit_patterns.h"
#include "support/random.h"

namespace sg {
namespace {

std::string putText(std::string_view pattern, float value) {
  Text line;
  FormatTemplate statement;
  beginTemplate(statement, pattern, textSink(line));
  putNumber(statement, value, false);
  return line;
}

std::string digitFormText(std::string_view pattern, float value) {
  std::size_t at = 0;
  std::size_t position = pattern.find_first_of('#');
  // The one field of the pattern: its "#" before the point, the point, the "#" after it.
  FieldSpec field;
  field.kind = FieldKind::Numeric;
  for (at = position; at < pattern.size() && pattern[at] == '#'; ++at) ++field.before;
  if (at < pattern.size() && pattern[at] == '.') {
    field.point = true;
    for (++at; at < pattern.size() && pattern[at] == '#'; ++at) ++field.decimals;
  }
  char text[kMaxFieldText];
  return std::string(pattern.substr(0, position)) +
         std::string(text, layNumber(toDigits(value), field, text)) +
         std::string(pattern.substr(at));
}

// The usual shapes, and the widest ones that a field's digits laid out in one word allow
// (eight digits) beside the first ones beyond it.
constexpr std::string_view kPatterns[] = {
    "#####.###", "###.####", "###",       "##.",       "#.######",   "##.#####", "#",
    "###.#",     "########", "#######.#", "##.######", "########.#", "#########"};

void expectSameText(float value) {
  for (const std::string_view pattern : kPatterns) {
    ASSERT_EQ(putText(pattern, value), digitFormText(pattern, value))
        << pattern << " with " << std::hexfloat << value;
  }
}

TEST(SingleField, RandomSinglesOfEveryMagnitudeGiveTheDigitFormsText) {
  test::Random random{7};
  for (int i = 0; i < 400000; ++i) {
    const auto value = reinterpretBits<float>(random.next32());
    if (std::isfinite(value)) expectSameText(value);
  }
}

TEST(SingleField, RandomSinglesWithinTheFieldsWidthsGiveTheDigitFormsText) {
  // Whole numbers of up to nine digits over a power of ten from 10^0 to 10^9, of either
  // sign: the values that the fields hold without a "%", and those just too wide for them.
  test::Random random{11};
  for (int i = 0; i < 300000; ++i) {
    const auto digits = static_cast<float>(random.below(1000000000));
    const float value = digits / std::pow(10.0F, static_cast<float>(random.below(10)));
    expectSameText(random.below(2) != 0 ? -value : value);
  }
}

TEST(SingleField, EverySingleNearRoundingPointsGivesTheDigitFormsText) {
  // Consecutive singles around halves of the last place of each field and around the
  // places where a field overflows or the value rounds to zero, and around the smallest
  // and largest magnitudes laid out from the bits (2^-37 and 100000).
  for (const float centre : {0.0005F, 0.00005F, 0.0000005F, 0.5F, 1.0005F, 2.25F, 99.9995F, 999.5F,
                             9999.9995F, 99999.5F, 100000.0F, 123456.7F, 12.34565F, 0x1p-37F}) {
    float value = centre;
    for (int step = 0; step < 2000; ++step) value = std::nextafter(value, 0.0F);
    for (int step = 0; step < 4000; ++step) {
      expectSameText(value);
      expectSameText(-value);
      value = std::nextafter(value, 1e30F);
    }
  }
  for (const float value : {0.0F, -0.0F, 1e-45F, -1e-40F, 3e38F}) expectSameText(value);
  // The smallest singles, for each count of decimals from 0 to 6, whose part beyond the
  // field's last place lies within 2^-16 of a unit below one half.
  for (const float value : {0x1.fffbfep-2F, 0x1.999668p-5F, 0x1.47ab86p-8F, 0x1.0622d2p-11F,
                            0x1.a36ae8p-15F, 0x1.4f88bap-18F, 0x1.0c6d62p-21F}) {
    expectSameText(value);
    expectSameText(-value);
  }
}

}  // namespace
}  // namespace sg
