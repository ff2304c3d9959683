// readNumber on arbitrary bytes.
//
// Checks, besides the sanitizers' findings: the text is never changed; the result is a
// finite double or RunError 6 or 13, nothing else; the same text reads the same twice;
// blanks in front change nothing; a minus sign in front of a number that starts with a
// digit negates it (without a type suffix, whose ranges are not symmetric); and the field
// reader's shortcut (readSingle) gives, for the converter's factors 1, 0.01 and 10, the
// same single bits and the same RunErrors as readNumber followed by the general store. The
// text read as an atom line's row of eight fields by the unrolled row reader gives, for
// each field it reads, the general path's single, and as many fields and as long a text
// as readPlainFields.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "services/numbers/field_reader.h"
#include "services/numbers/number_reader.h"
#include "services/numbers/numeric.h"
#include "services/numbers/plain_fields.h"
#include "support/run_error.h"

namespace {

struct Reading {
  std::optional<sg::ErrorCode> error;  // the RunError raised instead of a value
  double value = 0;
};

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "readNumber property broken: %s, text of %zu bytes:", what, text.size());
  for (const char c : text) std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

Reading readChecked(const std::string& text) {
  // The reader gets its own copy of the bytes, so that a change to them shows.
  const std::string before = text;
  std::string input = text;
  Reading reading;
  reading.error = sg::raisedBy([&] {
    reading.value = sg::readNumber(input);
    if (!std::isfinite(reading.value)) fail("a result that is not finite", text);
  });
  if (reading.error && reading.error != sg::ErrorCode::Overflow &&
      reading.error != sg::ErrorCode::TypeMismatch) {
    fail("a RunError other than Overflow or TypeMismatch", text);
  }
  if (input != before) fail("the text was changed", text);
  return reading;
}

// A stored single, or the RunError on the way to it.
template <typename Read>
Reading storedBy(Read read) {
  Reading reading;
  reading.error = sg::raisedBy([&] { reading.value = static_cast<double>(read()); });
  return reading;
}

bool same(const Reading& a, const Reading& b) {
  if (a.error || b.error) return a.error == b.error;
  return std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Reading reading = readChecked(text);
  if (!same(reading, readChecked(text))) fail("two readings differ", text);

  // Only 255 characters are examined after the leading skip, so the blank added in front
  // changes nothing for any text.
  if (!same(reading, readChecked(" " + text))) fail("a leading blank changed the result", text);

  if (!text.empty() && text[0] >= '0' && text[0] <= '9' &&
      text.find_first_of("%&") == std::string::npos && text.size() < 250) {
    const Reading negated = readChecked("-" + text);
    const bool mirrored =
        reading.error ? same(reading, negated) : !negated.error && negated.value == -reading.value;
    if (!mirrored) fail("a leading minus did not negate", text);
  }

  for (const float factor : {1.0f, 0.01f, 10.0f}) {
    const Reading fast = storedBy([&] { return sg::readSingle(text, factor); });
    const Reading general = storedBy([&] {
      return factor == 1.0f ? sg::storeSingle(sg::readNumber(text))
                            : sg::scaleToSingle(sg::readNumber(text), factor);
    });
    if (!same(fast, general)) fail("readSingle and the general path differ", text);
  }

  // The row: x, y and z in hundredths, the radius in tenths, then four values as they are.
  static constexpr float kRowScales[] = {0.01F, 0.01F, 0.01F, 10.0F, 1.0F, 1.0F, 1.0F, 1.0F};
  static constexpr std::array<sg::FieldFactor, 8> kRow = {
      sg::fieldFactor(kRowScales[0]), sg::fieldFactor(kRowScales[1]),
      sg::fieldFactor(kRowScales[2]), sg::fieldFactor(kRowScales[3]),
      sg::fieldFactor(kRowScales[4]), sg::fieldFactor(kRowScales[5]),
      sg::fieldFactor(kRowScales[6]), sg::fieldFactor(kRowScales[7])};
  float row[8] = {};
  float plain[8] = {};
  std::size_t rowLength = 0;
  std::size_t plainLength = 0;
  const std::size_t rowRead = sg::readPlainFieldsInline(text, ',', kRow, row, rowLength);
  const std::size_t plainRead = sg::readPlainFields(text, ',', kRow, plain, plainLength);
  if (rowRead != plainRead || rowLength != plainLength) {
    fail("the row reader and readPlainFields read different fields", text);
  }
  std::string_view rest = text;
  for (std::size_t k = 0; k < rowRead; ++k) {
    const std::string field(rest.substr(0, rest.find(',')));
    rest.remove_prefix(field.size() + 1);
    const float factor = kRowScales[k];
    const Reading general = storedBy([&] {
      return factor == 1.0f ? sg::storeSingle(sg::readNumber(field))
                            : sg::scaleToSingle(sg::readNumber(field), factor);
    });
    if (!same(storedBy([&] { return row[k]; }), general)) {
      fail("the row reader and the general path differ", text);
    }
  }
  return 0;
}
