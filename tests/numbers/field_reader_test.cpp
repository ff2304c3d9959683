#include "services/numbers/field_reader.h"
#include "services/numbers/bit_patterns.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "services/numbers/number_reader.h"
#include "services/numbers/numeric.h"
#include "services/numbers/plain_fields.h"
#include "support/random.h"
#include "support/run_error.h"

namespace sg {
namespace {

// What readSingle stands for: the general reader, then the store or the scaled store.
float generalSingle(const std::string& text, float factor) {
  const double value = readNumber(text);
  return factor == 1.0F ? storeSingle(value) : scaleToSingle(value, factor);
}

constexpr float kFactors[] = {0.01F, 10.0F, 1.0F, 0.3F, 1234.5F};

void expectSameBits(const std::string& text) {
  for (const float factor : kFactors) {
    ASSERT_EQ(reinterpretBits<std::uint32_t>(readSingle(text, factor)),
              reinterpretBits<std::uint32_t>(generalSingle(text, factor)))
        << "\"" << text << "\" times " << factor;
  }
}

// Random plain fields: a sign, 1 to 15 digits, the point anywhere or nowhere.
struct RandomFields {
  test::Random random;
  std::uint64_t next(std::uint64_t range) { return random.below(range); }
  std::string field() {
    std::string text = next(2) == 0 ? "-" : "";
    const auto digits = static_cast<int>(next(15)) + 1;
    const auto point = static_cast<int>(next(static_cast<std::uint64_t>(digits) + 2));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + next(10));
    }
    return text;
  }
};

TEST(FieldReader, PlainDecimalsGiveTheGeneralPathsBits) {
  RandomFields random{20240601};
  for (int i = 0; i < 300000; ++i) expectSameBits(random.field());
}

TEST(FieldReader, RandomFactorsAndWholeNumbersGiveTheGeneralPathsBits) {
  // The scaled product is one product with the factor over 10^decimals, rounded up: random
  // normal factors of every significand reach that rounding, and whole numbers around 2^24 times 1 cross the
  // limit of the exact whole-number shortcut.
  RandomFields random{77};
  for (int i = 0; i < 100000; ++i) {
    const std::string text = random.field();
    const auto factorBits =
        static_cast<std::uint32_t>((random.next(40) + 107) << 23 | random.next(1u << 23));
    const float factor = reinterpretBits<float>(factorBits);
    ASSERT_EQ(reinterpretBits<std::uint32_t>(readSingle(text, factor)),
              reinterpretBits<std::uint32_t>(generalSingle(text, factor)))
        << "\"" << text << "\" times " << factor;
  }
  for (std::int64_t whole = (1 << 24) - 3000; whole <= (1 << 24) + 3000; ++whole) {
    for (const std::string& text : {std::to_string(whole), "-" + std::to_string(whole)}) {
      ASSERT_EQ(reinterpretBits<std::uint32_t>(readSingle(text, 1.0F)),
                reinterpretBits<std::uint32_t>(generalSingle(text, 1.0F)))
          << text;
    }
  }
}

TEST(FieldReader, FieldsBeforeTheirDelimitersAreReadAsTheCutFieldsWouldBe) {
  // Random fields, each followed by "," or by other text: the fields that readPlainFields
  // takes are exactly the texts before each ",", and their singles their readSingle.
  RandomFields random{4242};
  const std::string after[] = {",", ",", ",", "x,", ".5,", "-,", "5", "", " ,", "e2,"};
  std::size_t taken = 0;
  for (int i = 0; i < 30000; ++i) {
    std::string text;
    for (int f = 0; f < 4; ++f) text += random.field() + after[random.next(std::size(after))];
    FieldFactor factors[4];
    for (FieldFactor& factor : factors) {
      factor = fieldFactor(kFactors[random.next(std::size(kFactors))]);
    }
    float results[4];
    std::size_t length = 0;
    const std::size_t read = readPlainFields(text, ',', factors, results, length);
    taken += read;
    std::string_view rest = text;
    for (std::size_t k = 0; k < read; ++k) {
      const std::size_t cut = rest.find(',');
      ASSERT_NE(cut, std::string_view::npos) << text;
      ASSERT_EQ(reinterpretBits<std::uint32_t>(results[k]),
                reinterpretBits<std::uint32_t>(
                    generalSingle(std::string(rest.substr(0, cut)), factors[k].value)))
          << "field " << k << " of \"" << text << "\"";
      rest.remove_prefix(cut + 1);
    }
    ASSERT_EQ(length, text.size() - rest.size()) << text;
  }
  EXPECT_GT(taken, 10000u);  // the shortcut serves the ordinary fields
  float results[3];
  const FieldFactor factors[3] = {fieldFactor(0.01F), fieldFactor(0.01F), fieldFactor(10.0F)};
  std::size_t length = 0;
  EXPECT_EQ(readPlainFields("-2001.4,-2069.4,0.17,0", ',', factors, results, length), 3u);
  EXPECT_EQ(length, 21u);
  // One-digit fields, as an atom line's last four values are, also times other factors.
  EXPECT_EQ(readPlainFields("0,7,9,", ',', factors, results, length), 3u);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(reinterpretBits<std::uint32_t>(results[0]), 0u);
  EXPECT_EQ(results[1], generalSingle("7", 0.01F));
  EXPECT_EQ(results[2], generalSingle("9", 10.0F));
  const FieldFactor ones[4] = {fieldFactor(1.0F), fieldFactor(1.0F), fieldFactor(1.0F),
                               fieldFactor(1.0F)};
  EXPECT_EQ(readPlainFields("0,0,8,7", ',', ones, results, length), 3u);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(results[2], 8.0F);
  for (const std::string_view text : {",1,", "-,", "1", "1.5", "1e3,", "1234567890123456,"}) {
    EXPECT_EQ(readPlainFields(text, ',', factors, results, length), 0u) << text;
    EXPECT_EQ(length, 0u) << text;
  }
}

TEST(FieldReader, EveryByteAfterAFieldEndsItOnlyAsItsDelimiter) {
  // Fields with plenty of text after them, read several bytes at once: a byte next to the
  // digits ends the field only when it is the delimiter, whatever its value (the neighbours
  // of "0" to "9", bytes with the top bit set, digits with it set, the point, the sign).
  const FieldFactor factors[1] = {fieldFactor(0.01F)};
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    if (byte >= '0' && byte <= '9') continue;
    for (const std::string field : {"-12.5", "7", "123456.", ".5", "-1234567"}) {
      float result = 0;
      std::size_t length = 0;
      const std::string text = field + byte + "0,abcdefghijkl";
      const bool ends = byte != '.' || field.find('.') != std::string::npos;
      ASSERT_EQ(readPlainFields(text, byte, factors, &result, length), ends ? 1u : 0u)
          << field << " then byte " << value;
      if (ends) {
        ASSERT_EQ(length, field.size() + 1);
        ASSERT_EQ(reinterpretBits<std::uint32_t>(result),
                  reinterpretBits<std::uint32_t>(generalSingle(field, 0.01F)));
      }
      if (byte != ',') {
        // Inside the field the byte is no digit: the field is no plain field before ",".
        const std::string inside = field.substr(0, 1) + byte + field.substr(1) + ",abcdefghijkl";
        if (byte == '.') continue;  // "7." is a plain field
        ASSERT_EQ(readPlainFields(inside, ',', factors, &result, length), 0u)
            << field << " with byte " << value;
      }
    }
  }
}

TEST(FieldReader, HalfwayAndEdgeFieldsGiveTheGeneralPathsBits) {
  // Exact halfway points between singles (2^24 + 1, ...), zeros of every spelling, fields
  // outside the plain shape (blanks, exponents, suffixes, radix numbers, 16+ digits).
  for (const std::string text : {"16777217",
                                 "-16777219",
                                 "33554434",
                                 "0.5",
                                 "8388608.5",
                                 "0",
                                 "-0",
                                 "-0.000",
                                 "000",
                                 "",
                                 "-",
                                 ".",
                                 "5.",
                                 "-.25",
                                 " 1.5",
                                 "1 2",
                                 "1.5e2",
                                 "12%",
                                 "&H1F",
                                 "+3",
                                 "1234567890123456",
                                 "0.0000000000000001",
                                 "1.2.3",
                                 "999999999999999"}) {
    expectSameBits(text);
  }
}

TEST(FieldReader, FieldsNextToHalfwayPointsGiveTheGeneralPathsBits) {
  // Fields whose value times the factor lies next to a halfway point between two singles,
  // where the shortcut must either round as the general path does or leave the field to
  // it: the halfway point over the factor written with as many digits as a field holds,
  // then its last digit moved by up to 3 either way.
  RandomFields random{99};
  int fields = 0;
  for (int i = 0; i < 20000; ++i) {
    const float factor = kFactors[random.next(std::size(kFactors))];
    const auto bits =
        static_cast<std::uint32_t>((random.next(60) + 97) << 23 | random.next(1u << 23));
    const float single = reinterpretBits<float>(bits);
    const float above = reinterpretBits<float>(bits + 1);
    const double halfway = (static_cast<double>(single) + static_cast<double>(above)) / 2;
    const double value = halfway / static_cast<double>(factor);
    if (value < 1e-6 || value >= 1e9) continue;
    // 15 digits in all: those of the whole part, the rest after the point.
    const int whole = value < 1 ? 1 : static_cast<int>(std::log10(value)) + 1;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", 15 - whole, value);
    std::string field = text;
    if (field.size() > 16) continue;  // more than 15 digits after all
    for (int step = -3; step <= 3; ++step) {
      std::string moved = field;
      char& last = moved.back();
      if (last + step < '0' || last + step > '9') continue;
      last = static_cast<char>(last + step);
      ASSERT_EQ(reinterpretBits<std::uint32_t>(readSingle(moved, factor)),
                reinterpretBits<std::uint32_t>(generalSingle(moved, factor)))
          << "\"" << moved << "\" times " << factor;
      ++fields;
    }
  }
  EXPECT_GT(fields, 50000);
}

// The general path's single, or the code of the RunError it raises (as the bits, negated).
std::int64_t outcome(const auto& read) {
  float value = 0;
  if (const auto code = raisedBy([&] { value = read(); })) return -reportedNumber(*code);
  return reinterpretBits<std::uint32_t>(value);
}

TEST(FieldReader, FactorsAtAndBeyondTheShortcutsBoundsGiveTheGeneralPathsOutcome) {
  // The shortcut serves factors from 2^-69 up to below 2^63 without looking at the single it
  // makes; beyond them (products that reach the subnormals or overflow) and for factors that
  // are no positive normal single, the general path answers. Fields of every size, and each
  // one-digit field, read alone and through readPlainFields.
  const float factors[] = {0x1p-69F,  0x1.fffffep62F, 0x1p-70F, 0x1p63F, 3e38F, 1e-38F,
                           0x1p-140F, 0.0F,           -0.0F,    -0.01F,  -1.0F};
  RandomFields random{31337};
  std::vector<std::string> fields{"0", "-0", "1", "9", "-7", "999999999999999", "0.00000000000001"};
  for (int i = 0; i < 2000; ++i) fields.push_back(random.field());
  for (const float factor : factors) {
    const FieldFactor taken = fieldFactor(factor);
    for (const std::string& field : fields) {
      const std::int64_t expected = outcome([&] { return generalSingle(field, factor); });
      ASSERT_EQ(outcome([&] { return readSingle(field, taken); }), expected)
          << "\"" << field << "\" times " << factor;
      float result = 0;
      std::size_t length = 0;
      const FieldFactor one[1] = {taken};
      if (readPlainFields(field + ",", ',', one, &result, length) == 1) {
        ASSERT_EQ(reinterpretBits<std::uint32_t>(result), expected)
            << "\"" << field << "\" times " << factor;
      }
    }
  }
}

TEST(FieldReader, TheBundledProteinsFieldsGiveTheGeneralPathsBits) {
  std::ifstream file(SPHERGEN_MOLECULES "/PROTEIN.dat", std::ios::binary);
  std::stringstream data;
  data << file.rdbuf();
  std::string field;
  int fields = 0;
  for (const char c : data.str()) {
    if (c == ',' || c == '(' || c == '\r' || c == '\n') {
      expectSameBits(field);
      ++fields;
      field.clear();
    } else {
      field += c;
    }
  }
  EXPECT_GT(fields, 22194 * 8);
}

TEST(FieldReader, AValueBeyondTheSingleRangeStillStopsTheRun) {
  EXPECT_EQ(raisedBy([] { readSingle("1e39", 1.0F); }), ErrorCode::Overflow);
  EXPECT_EQ(raisedBy([] { readSingle("4e40", 0.01F); }), ErrorCode::Overflow);
}

// readSingleNoting gives readSingle's bits and says how the field was read: whole, only
// up to a character, or without any digit; blanks after the number hide nothing.
TEST(FieldReader, NotingTellsHowAFieldWasRead) {
  struct Case {
    std::string_view text;
    FieldReading reading;
    double value;      // as read, before the factor (for the fields that were not whole)
    std::size_t stop;  // for StoppedEarly
  };
  const std::vector<Case> cases{
      {"-2001.4", FieldReading::Whole, 0, 0},
      {"1234567890123456", FieldReading::Whole, 1234567890123456.0, 16},  // beyond the shortcut
      {" 12 ", FieldReading::Whole, 12, 4},
      {"12#", FieldReading::Whole, 12, 3},
      {"1.5e2", FieldReading::Whole, 150, 5},
      {"69x1.6", FieldReading::StoppedEarly, 69, 2},
      {"1.5.3", FieldReading::StoppedEarly, 1.5, 3},
      {"7)", FieldReading::StoppedEarly, 7, 1},
      {"12# x", FieldReading::StoppedEarly, 12, 3},
      {"abc", FieldReading::NoDigit, 0, 0},
      {"-", FieldReading::NoDigit, 0, 1},
      {"", FieldReading::NoDigit, 0, 0},
      {std::string_view(), FieldReading::NoDigit, 0, 0},  // an empty view without storage
      {"(12", FieldReading::NoDigit, 0, 0},
  };
  for (const Case& c : cases) {
    for (const float factor : kFactors) {
      FieldNote note;
      note.reading = FieldReading::NoDigit;  // overwritten in every case
      const float value = readSingleNoting(c.text, fieldFactor(factor), note);
      EXPECT_EQ(reinterpretBits<std::uint32_t>(value),
                reinterpretBits<std::uint32_t>(generalSingle(std::string(c.text), factor)))
          << "\"" << c.text << "\" times " << factor;
      EXPECT_EQ(note.reading, c.reading) << "\"" << c.text << "\"";
      if (c.reading != FieldReading::Whole) {
        EXPECT_EQ(note.value, c.value) << "\"" << c.text << "\"";
      }
      if (c.reading == FieldReading::StoppedEarly) {
        EXPECT_EQ(note.stop, c.stop) << "\"" << c.text << "\"";
      }
    }
  }
}

TEST(FieldReader, TheRowReaderReadsItsLeadingFieldsAsOneByOne) {
  // Rows long enough for the row reader to read its first four fields at once: every byte
  // value put into each of those fields (before, inside and after its digits) must give the
  // count, length and singles of readPlainFields, which reads them one by one.
  static constexpr std::array<FieldFactor, 8> kRow = {
      fieldFactor(0.01F), fieldFactor(0.01F), fieldFactor(0.01F), fieldFactor(10.0F),
      fieldFactor(1.0F),  fieldFactor(1.0F),  fieldFactor(1.0F),  fieldFactor(1.0F)};
  const std::string fields[4] = {"-2001.4", "-20.69", "1741.5", "0.155"};
  const auto sameReading = [&](const std::string& text) {
    float together[8] = {};
    float alone[8] = {};
    std::size_t togetherLength = 0;
    std::size_t aloneLength = 0;
    const std::size_t read = readPlainFieldsInline(text, ',', kRow, together, togetherLength);
    ASSERT_EQ(read, readPlainFields(text, ',', kRow, alone, aloneLength)) << text;
    ASSERT_EQ(togetherLength, aloneLength) << text;
    for (std::size_t k = 0; k < read; ++k) {
      ASSERT_EQ(reinterpretBits<std::uint32_t>(together[k]),
                reinterpretBits<std::uint32_t>(alone[k]))
          << "field " << k << " of \"" << text << "\"";
    }
  };
  const auto row = [&](std::size_t at, const std::string& field) {
    std::string text;
    for (std::size_t k = 0; k < 4; ++k) text += (k == at ? field : fields[k]) + ",";
    return text + "0,0,0,7,0,0,0,0,0,0,";
  };
  sameReading(row(4, ""));
  for (std::size_t at = 0; at < 4; ++at) {
    for (int value = 0; value < 256; ++value) {
      const char byte = static_cast<char>(value);
      for (const std::size_t place : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        std::string field = fields[at];
        sameReading(row(at, field.insert(place, 1, byte)));
      }
      sameReading(row(at, fields[at] + byte));
      sameReading(row(at, std::string(1, byte)));
    }
    // Fields of eight and nine bytes, empty fields, and the shapes of a number that are
    // not plain.
    for (const std::string field : {"-1234567", "12345678", "-12345678", "", "-", ".", "-.", "1..5",
                                    "1.5.", "--1", "1-", "-.5", "5.", "0", "-0", "-0.0"}) {
      sameReading(row(at, field));
    }
  }
  // The row's last four fields, "0,0,0,7," as usual, read from one word: every byte value
  // at each of their places, with factors that settle every digit and with ones that do
  // not, gives the singles of the one-by-one reading.
  static constexpr std::array<FieldFactor, 8> kUnsettled = {
      fieldFactor(0.01F), fieldFactor(0.01F), fieldFactor(0.01F), fieldFactor(10.0F),
      fieldFactor(0.01F), fieldFactor(0.1F),  fieldFactor(1.0F),  fieldFactor(0.01F)};
  for (const auto* factors : {&kRow, &kUnsettled}) {
    const std::string lead = "-2001.4,-20.69,1741.5,0.155,";
    for (std::size_t place = 0; place < 8; ++place) {
      for (int value = 0; value < 256; ++value) {
        std::string tail = "0,0,0,7,0,0,";
        tail[place] = static_cast<char>(value);
        const std::string text = lead + tail;
        float together[8] = {};
        float alone[8] = {};
        std::size_t togetherLength = 0;
        std::size_t aloneLength = 0;
        const std::size_t read =
            readPlainFieldsInline(text, ',', *factors, together, togetherLength);
        ASSERT_EQ(read, readPlainFields(text, ',', *factors, alone, aloneLength)) << text;
        ASSERT_EQ(togetherLength, aloneLength) << text;
        for (std::size_t k = 0; k < read; ++k) {
          ASSERT_EQ(reinterpretBits<std::uint32_t>(together[k]),
                    reinterpretBits<std::uint32_t>(alone[k]))
              << "field " << k << " of \"" << text << "\"";
        }
      }
    }
  }
  // The usual row reads all eight fields, the four leading ones at once.
  float values[8];
  std::size_t length = 0;
  EXPECT_EQ(readPlainFieldsInline(row(4, ""), ',', kRow, values, length), 8u);
  EXPECT_EQ(values[0], generalSingle("-2001.4", 0.01F));
  EXPECT_EQ(values[3], generalSingle("0.155", 10.0F));
  EXPECT_EQ(values[7], 7.0F);
}

}  // namespace
}  // namespace sg
