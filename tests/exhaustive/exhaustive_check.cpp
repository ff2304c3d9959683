// Exhaustive checks of the two fast paths against the reference paths they stand in for.
//
//   exhaustive_check [fields | reader | all] [--threads N] [--from HEX --to HEX]
//
// fields: every one of the 2^32 bit patterns of a single (or those from --from to --to,
//   inclusive) in every numeric field of the include file, written the way the include
//   writer writes them: the object line's items together (putItems, the line laid out from
//   the single's bits), the range and count lines' items one by one (putNumber). Each line
//   must be, byte for byte, the line whose fields are the reference layout of the single's
//   digit form, layNumber(toDigits(value)). Non-finite singles have no digit form; their
//   fields must be the fixed texts %NAN, %INF and %-INF. The object line laid over its
//   image must be that line too, by words (layImageByWords) and by layImage (the lanes,
//   where the machine has them), or be declined (0): only for a value whose text is not as
//   wide as its field, or one that toFixedDigits leaves (below 2^-37).
// reader: every plain field of up to eight characters that the field reader's shortcut
//   takes (digits, at most one point, at least one digit, an optional leading "-"), times
//   each scale factor of the converter (0.01, 10 and 1): readSingle, and readPlainFields on
//   the field followed by its "," (with and without more text after it, which picks the
//   reader's one-load way or its byte loop), against readNumber and then the store
//   (storeSingle for 1, scaleToSingle otherwise), bit for bit. Each field is read in a row
//   of eight as well, first and fifth (where the row's four one-digit fields are tried at
//   once), and in rows long enough for the leading four to be read together, first, second
//   and fourth, by the unrolled row reader with constant factors and by readPlainFields:
//   the same count, length and bits, the field's own the reference's. And every row of four
//   one-digit fields, by each factor, against readSingle of each digit and readPlainFields'
//   count.
//
// Prints the first differences, the counts and the run time; exits 1 when any difference
// was found. It runs for minutes over all cores, so it is neither a CTest test nor part of
// CI: tests/exhaustive/run.sh builds and runs it.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "exhaustive_support.h"
#include "services/format/field_layout.h"
#include "services/format/format_template.h"
#include "services/format/line_image.h"
#include "services/numbers/bit_patterns.h"
#include "services/numbers/digits.h"
#include "services/numbers/field_reader.h"
#include "services/numbers/number_reader.h"
#include "services/numbers/numeric.h"
#include "services/numbers/plain_fields.h"

namespace {

using sg::FieldKind;
using sg::FieldSpec;

using exhaustive::describeBits;
using exhaustive::Report;
using exhaustive::runParallel;

// --- fields ------------------------------------------------------------------------------

constexpr std::string_view kObject =
    "object { sphere {<#####.### #####.### #####.###> ###.####} texture { molo! }} ";
constexpr std::string_view kRange = "//   Xmin   =#####.####     Xmax =#####.####";
constexpr std::string_view kCount = "// texture molo!  = ### atoms";

// The numeric fields of the include file, written out here rather than parsed from the
// patterns, so that the reference side does not lean on the pattern scan either.
constexpr FieldSpec kCoordinate{FieldKind::Numeric, 5, true, 3};
constexpr FieldSpec kRadius{FieldKind::Numeric, 3, true, 4};
constexpr FieldSpec kExtent{FieldKind::Numeric, 5, true, 4};
constexpr FieldSpec kCountField{FieldKind::Numeric, 3, false, 0};

// The reference text of a single in a field: its digit form laid out, or for a value that
// has none the fixed text of the non-finite values.
std::string referenceField(float value, const sg::DigitForm& digits, const FieldSpec& field) {
  if (std::isnan(value)) return "%NAN";
  if (std::isinf(value)) return value < 0 ? "%-INF" : "%INF";
  char text[sg::kMaxFieldText];
  return std::string(text, sg::layNumber(digits, field, text));
}

struct FieldWorker {
  Report& report;
  sg::FormatTemplate objectStatement;
  // A constant, as the include writer's is, so that the same folded steps are checked.
  static constexpr sg::LineImage kObjectImage = sg::lineImage(kObject, "7", "\r\n");
  char imageLine[sg::kImageRoom];
  sg::FormatTemplate rangeStatement;
  sg::FormatTemplate countStatement;
  sg::Text line;
  std::string expected;
  std::string fixedCoordinate;  // 1.5 in the coordinate field
  std::string fixedRadius;      // 1.5 in the radius field

  explicit FieldWorker(Report& r) : report(r) {
    fixedCoordinate = referenceField(1.5F, sg::toDigits(1.5F), kCoordinate);
    fixedRadius = referenceField(1.5F, sg::toDigits(1.5F), kRadius);
  }

  void compare(const char* which, std::uint32_t bits) {
    if (line != expected)
      report.difference(std::string(which) + " " + describeBits(bits), line, expected);
  }

  // The object line with `value` where `where` says (x, y and z, or the radius), 1.5 in
  // the other numeric fields, as the include writer puts its items: all together.
  void objectLine(float value, std::uint32_t bits, bool inCoordinates,
                  const std::string& coordinate, const std::string& radius) {
    const float x = inCoordinates ? value : 1.5F;
    const float r = inCoordinates ? 1.5F : value;
    const sg::TemplateItem items[] = {
        {x, {}, false}, {x, {}, false}, {x, {}, false}, {r, {}, false}, {0, "7", true}};
    line.clear();
    sg::beginTemplate(objectStatement, kObject, sg::textSink(line));
    sg::putItems(objectStatement, items);
    const std::string& c = inCoordinates ? coordinate : fixedCoordinate;
    const std::string& rr = inCoordinates ? fixedRadius : radius;
    expected.clear();
    expected.append("object { sphere {<").append(c).append(" ").append(c).append(" ").append(c);
    expected.append("> ").append(rr).append("} texture { molo7 }} \r\n");
    compare(inCoordinates ? "object line (x, y, z)" : "object line (radius)", bits);

    const float values[sg::kImageFields] = {x, x, x, r};
    // The image takes every line whose fields are as wide as the pattern's, but for the
    // values that toFixedDigits leaves to the digit form: by words on every machine, and
    // by lanes where the machine has them (layImage).
    const float magnitude = std::fabs(value);
    const bool fitting = expected.size() == kObject.size() + 2 && magnitude >= 0x1p-37F;
    imageLineBy("words", sg::layImageByWords(kObjectImage, values, imageLine), fitting,
                inCoordinates, bits);
    imageLineBy("layImage", sg::layImage(kObjectImage, values, imageLine), fitting, inCoordinates,
                bits);
  }

  void imageLineBy(const char* way, std::size_t length, bool fitting, bool inCoordinates,
                   std::uint32_t bits) {
    const std::string_view laid(imageLine, length);
    if (length == 0 ? fitting : laid != expected) {
      report.difference(std::string("image line by ") + way +
                            (inCoordinates ? " (x, y, z) " : " (radius) ") + describeBits(bits),
                        length == 0 ? "declined" : laid, expected);
    }
  }

  void run(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t b = from; b <= to; ++b) {
      const auto bits = static_cast<std::uint32_t>(b);
      const float value = sg::reinterpretBits<float>(bits);
      const sg::DigitForm digits = sg::toDigits(value);
      const std::string coordinate = referenceField(value, digits, kCoordinate);
      const std::string radius = referenceField(value, digits, kRadius);
      const std::string extent = referenceField(value, digits, kExtent);
      const std::string count = referenceField(value, digits, kCountField);

      objectLine(value, bits, true, coordinate, radius);
      objectLine(value, bits, false, coordinate, radius);

      line.clear();
      sg::beginTemplate(rangeStatement, kRange, sg::textSink(line));
      sg::putNumber(rangeStatement, value, false);
      sg::putNumber(rangeStatement, value, true);
      expected.assign("//   Xmin   =").append(extent).append("     Xmax =").append(extent);
      expected.append("\r\n");
      compare("range line", bits);

      line.clear();
      sg::beginTemplate(countStatement, kCount, sg::textSink(line));
      sg::putText(countStatement, "3", false);
      sg::putNumber(countStatement, value, true);
      expected.assign("// texture molo3  = ").append(count).append(" atoms\r\n");
      compare("count line", bits);
    }
    report.checked.fetch_add(to - from + 1, std::memory_order_relaxed);
  }
};

// --- reader ------------------------------------------------------------------------------

constexpr float kFactors[] = {0.01F, 10.0F, 1.0F};
constexpr int kMaxFieldLength = 8;

struct ReaderWorker {
  Report& report;
  std::atomic<std::uint64_t>& declined;  // fields that readPlainFields left to the general path
  int count;                             // the digits of the fields of this worker
  sg::FieldFactor factors[std::size(kFactors)];

  ReaderWorker(Report& r, std::atomic<std::uint64_t>& d, int digitCount)
      : report(r), declined(d), count(digitCount) {
    for (std::size_t f = 0; f < std::size(kFactors); ++f) factors[f] = sg::fieldFactor(kFactors[f]);
  }

  // The fields of `count` digits whose digits, as a whole number, lie from `from` to `to`.
  void run(std::uint64_t from, std::uint64_t to) {
    fields = 0;
    declinedHere = 0;
    for (std::uint64_t digits = from; digits <= to; ++digits) fieldsOf(digits);
    report.checked.fetch_add(fields, std::memory_order_relaxed);
    declined.fetch_add(declinedHere, std::memory_order_relaxed);
  }
  std::uint64_t fields = 0;
  std::uint64_t declinedHere = 0;

  void same(std::string_view field, float factor, const char* way, float got, float expected) {
    if (sg::reinterpretBits<std::uint32_t>(got) == sg::reinterpretBits<std::uint32_t>(expected))
      return;
    char what[160];
    std::snprintf(what, sizeof what, "\"%.*s\" times %g by %s", static_cast<int>(field.size()),
                  field.data(), static_cast<double>(factor), way);
    report.difference(what, describeBits(sg::reinterpretBits<std::uint32_t>(got)),
                      describeBits(sg::reinterpretBits<std::uint32_t>(expected)));
  }

  void check(std::string_view field) {
    // The field, its delimiter, and then more text: an atom line's next fields.
    char text[kMaxFieldLength + 16];
    std::memcpy(text, field.data(), field.size());
    std::memcpy(text + field.size(), ",0,0,0,0,0,0,", 13);
    const double general = sg::readNumber(field);
    for (std::size_t f = 0; f < std::size(kFactors); ++f) {
      const float factor = kFactors[f];
      const float expected =
          factor == 1.0F ? sg::storeSingle(general) : sg::scaleToSingle(general, factor);
      same(field, factor, "readSingle", sg::readSingle(field, factors[f]), expected);
      for (const std::size_t after : {std::size_t{1}, std::size_t{13}}) {
        float result = 0;
        std::size_t length = 0;
        const std::size_t read =
            sg::readPlainFields(std::string_view(text, field.size() + after), ',',
                                std::span(&factors[f], 1), &result, length);
        if (read == 0) {
          ++declinedHere;
          continue;
        }
        if (length != field.size() + 1) {
          report.difference("readPlainFields length of \"" + std::string(field) + "\"",
                            std::to_string(length), std::to_string(field.size() + 1));
        }
        same(field, factor, after == 1 ? "readPlainFields (end)" : "readPlainFields (more)", result,
             expected);
      }
    }
    checkRows(field, general);
    ++fields;
  }

  // The row reader's constant factors: the field's factor at the field's place, 1 at the
  // others.
  static std::array<sg::FieldFactor, 8> rowFactors(float factor, std::size_t at) {
    std::array<sg::FieldFactor, 8> row;
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = sg::fieldFactor(i == at ? factor : 1.0F);
    return row;
  }
  std::array<std::array<sg::FieldFactor, 8>, std::size(kFactors)> firstRows{
      rowFactors(kFactors[0], 0), rowFactors(kFactors[1], 0), rowFactors(kFactors[2], 0)};
  std::array<std::array<sg::FieldFactor, 8>, std::size(kFactors)> fifthRows{
      rowFactors(kFactors[0], 4), rowFactors(kFactors[1], 4), rowFactors(kFactors[2], 4)};
  std::array<std::array<sg::FieldFactor, 8>, std::size(kFactors)> secondRows{
      rowFactors(kFactors[0], 1), rowFactors(kFactors[1], 1), rowFactors(kFactors[2], 1)};
  std::array<std::array<sg::FieldFactor, 8>, std::size(kFactors)> fourthRows{
      rowFactors(kFactors[0], 3), rowFactors(kFactors[1], 3), rowFactors(kFactors[2], 3)};

  void checkRow(std::string_view field, std::string_view row, std::size_t at,
                const std::array<sg::FieldFactor, 8>& rowFactorSet, float expected) {
    float fast[8] = {};
    float plain[8] = {};
    std::size_t fastLength = 0;
    std::size_t plainLength = 0;
    const std::size_t fastRead =
        sg::readPlainFieldsInline(row, ',', rowFactorSet, fast, fastLength);
    const std::size_t plainRead = sg::readPlainFields(row, ',', rowFactorSet, plain, plainLength);
    if (fastRead != plainRead || (fastRead != 0 && fastLength != plainLength)) {
      report.difference("row reader on \"" + std::string(row) + "\"",
                        std::to_string(fastRead) + " fields, " + std::to_string(fastLength),
                        std::to_string(plainRead) + " fields, " + std::to_string(plainLength));
      return;
    }
    for (std::size_t i = 0; i < fastRead; ++i) {
      same(field, rowFactorSet[at].value, "the row reader", fast[i], plain[i]);
    }
    if (fastRead > at)
      same(field, rowFactorSet[at].value, "the row reader's field", fast[at], expected);
  }

  void checkRows(std::string_view field, double general) {
    std::string first(field);
    first.append(",4,5,6,0,0,0,7,");
    std::string fifth = "4,5,6,7,";
    fifth.append(field).append(",0,0,7,");
    // Rows long enough for the four leading fields to be read together (where the machine
    // has the lanes for it), the field first, second and fourth: each of the two fields of
    // both registers.
    std::string longFirst(field);
    longFirst.append(",-2001.45,-2069.4,0.155,0,0,0,7,");
    std::string longSecond = "-201.45,";
    longSecond.append(field).append(",-20.4,0.155,0,0,0,7,0,0,0,0,");
    std::string longFourth = "-201.45,-20.4,-17.5,";
    longFourth.append(field).append(",0,0,0,7,0,0,0,0,0,0,");
    for (std::size_t f = 0; f < std::size(kFactors); ++f) {
      const float factor = kFactors[f];
      const float expected =
          factor == 1.0F ? sg::storeSingle(general) : sg::scaleToSingle(general, factor);
      checkRow(field, first, 0, firstRows[f], expected);
      checkRow(field, fifth, 4, fifthRows[f], expected);
      checkRow(field, longFirst, 0, firstRows[f], expected);
      checkRow(field, longSecond, 1, secondRows[f], expected);
      checkRow(field, longFourth, 3, fourthRows[f], expected);
    }
  }

  // Every field made of the `count` digits of `digits` (leading zeros kept), with the point
  // before digit `point` or nowhere (point == -1), with and without a "-", up to eight
  // characters.
  void fieldsOf(std::uint64_t digits) {
    char body[kMaxFieldLength + 2];
    for (int d = count - 1; d >= 0; --d, digits /= 10)
      body[d] = static_cast<char>('0' + digits % 10);
    char field[kMaxFieldLength + 2];
    for (int point = -1; point <= count; ++point) {
      const int bodyLength = count + (point >= 0 ? 1 : 0);
      if (bodyLength > kMaxFieldLength) continue;
      char* out = field + 1;
      for (int d = 0; d < count; ++d) {
        if (d == point) *out++ = '.';
        *out++ = body[d];
      }
      if (point == count) *out++ = '.';
      check(std::string_view(field + 1, static_cast<std::size_t>(bodyLength)));
      if (bodyLength < kMaxFieldLength) {
        field[0] = '-';
        check(std::string_view(field, static_cast<std::size_t>(bodyLength) + 1));
      }
    }
  }
};

unsigned threadCount(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--threads") == 0)
      return static_cast<unsigned>(std::atoi(argv[i + 1]));
  }
  // The machine is shared: at most eight threads unless asked for more.
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : std::min(cores, 8u);
}

std::uint64_t hexOption(int argc, char** argv, const char* name, std::uint64_t otherwise) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::strtoull(argv[i + 1], nullptr, 16);
  }
  return otherwise;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uint64_t checkFields(int argc, char** argv, unsigned threads) {
  const std::uint64_t first = hexOption(argc, argv, "--from", 0);
  const std::uint64_t last = hexOption(argc, argv, "--to", 0xFFFFFFFFu);
  std::printf("fields: singles %08llx to %08llx, %u threads\n",
              static_cast<unsigned long long>(first), static_cast<unsigned long long>(last),
              threads);
  std::fflush(stdout);
  Report report;
  const auto start = std::chrono::steady_clock::now();
  runParallel(first, last, 1u << 16, threads, [&] { return FieldWorker(report); });
  std::printf("fields: %llu singles, 4 lines each, %llu differences, %.1f s\n",
              static_cast<unsigned long long>(report.checked.load()),
              static_cast<unsigned long long>(report.differences.load()), secondsSince(start));
  return report.differences.load();
}

std::uint64_t checkReader(unsigned threads) {
  std::printf("reader: plain fields of up to %d characters, factors 0.01, 10, 1, %u threads\n",
              kMaxFieldLength, threads);
  std::fflush(stdout);
  Report report;
  const auto start = std::chrono::steady_clock::now();
  std::atomic<std::uint64_t> declined{0};
  for (int count = 1; count <= kMaxFieldLength; ++count) {
    std::uint64_t limit = 1;
    for (int d = 0; d < count; ++d) limit *= 10;
    runParallel(0, limit - 1, 1u << 14, threads,
                [&] { return ReaderWorker(report, declined, count); });
  }
  // Every row of four one-digit fields, by each factor, against readSingle of each digit.
  for (const float factor : kFactors) {
    std::array<sg::FieldFactor, 4> factors;
    factors.fill(sg::fieldFactor(factor));
    for (int digits = 0; digits < 10000; ++digits) {
      char row[9] = {'0', ',', '0', ',', '0', ',', '0', ','};
      for (int i = 3, rest = digits; i >= 0; --i, rest /= 10) {
        row[2 * i] = static_cast<char>('0' + rest % 10);
      }
      float results[4] = {};
      std::size_t length = 0;
      const std::size_t read =
          sg::readPlainFieldsInline(std::string_view(row, 8), ',', factors, results, length);
      for (std::size_t i = 0; i < read; ++i) {
        const float expected = sg::readSingle(std::string_view(row + 2 * i, 1), factor);
        if (sg::reinterpretBits<std::uint32_t>(results[i]) !=
            sg::reinterpretBits<std::uint32_t>(expected)) {
          report.difference("four one-digit fields \"" + std::string(row, 8) + "\"",
                            describeBits(sg::reinterpretBits<std::uint32_t>(results[i])),
                            describeBits(sg::reinterpretBits<std::uint32_t>(expected)));
        }
      }
      // As many as readPlainFields reads: a digit that a factor does not settle stops both.
      float plain[4] = {};
      std::size_t plainLength = 0;
      const std::size_t plainRead =
          sg::readPlainFields(std::string_view(row, 8), ',', factors, plain, plainLength);
      if (read != plainRead || length != plainLength) {
        report.difference("four one-digit fields \"" + std::string(row, 8) + "\" read",
                          std::to_string(read), std::to_string(plainRead));
      }
    }
  }
  std::printf(
      "reader: %llu fields, 3 factors, 3 ways each, %llu left to the general path by "
      "readPlainFields, %llu differences, %.1f s\n",
      static_cast<unsigned long long>(report.checked.load()),
      static_cast<unsigned long long>(declined.load()),
      static_cast<unsigned long long>(report.differences.load()), secondsSince(start));
  return report.differences.load();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 && argv[1][0] != '-' ? argv[1] : "all";
  if (what != "all" && what != "fields" && what != "reader") {
    std::fprintf(stderr,
                 "usage: exhaustive_check [fields | reader | all] [--threads N] "
                 "[--from HEX --to HEX]\n");
    return 2;
  }
  const unsigned threads = threadCount(argc, argv);
  std::uint64_t differences = 0;
  if (what != "fields") differences += checkReader(threads);
  if (what != "reader") differences += checkFields(argc, argv, threads);
  std::printf("%s: %llu differences\n", differences == 0 ? "PASS" : "FAIL",
              static_cast<unsigned long long>(differences));
  return differences == 0 ? 0 : 1;
}
