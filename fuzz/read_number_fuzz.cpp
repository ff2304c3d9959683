// readNumber on arbitrary bytes.
//
// Checks, besides the sanitizers' findings: the text is never changed; the result is a
// finite double or RunError 6 or 13, nothing else; the same text reads the same twice;
// blanks in front change nothing; a minus sign in front of a number that starts with a
// digit negates it (without a type suffix, whose ranges are not symmetric); and the field
// reader's shortcut (readSingle) gives, for the converter's factors 1, 0.01 and 10, the
// same single bits and the same RunErrors as readNumber followed by the general store.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "services/numbers/field_reader.h"
#include "services/numbers/number_reader.h"
#include "services/numbers/numeric.h"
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
  return 0;
}
