// readNumber: the text of a numeric field to a double.
//
// Forgiving: any text gives a number. Leading blanks, tabs and line feeds are skipped, and
// at most 255 characters are examined from the first one after them. Inside a decimal
// number blanks, tabs, LF and CR are ignored; the first 18 significant digits count (later
// ones are dropped without rounding but still scale the value); E or D marks the exponent,
// whose value stops growing at 32767; &H / &O / & introduce hexadecimal and octal whole
// numbers; a type suffix # ! % & may follow.
//
// The value M × 10^E (M the 18 digits, E limited to -346 … 314) is formed in this
// program's own 64-bit-significand working format (extended.h) by up to three products
// with entries of the power table (power_table.h), levels 0, 1, 2 in that order, each
// rounded to nearest, ties to even, and then rounded to a double; so the result is the
// same bits on every CPU and compiler, and is not always the correctly rounded double.
//
// Fails only with RunError 6 (a value at or above (2 − 2^-53) × 2^1023, checked before the
// suffix) and RunError 13 (a "%" after anything but a whole-number literal within 16 bits,
// an "&" after anything but one within 32 bits).
//
// Choices for the cases that the grammar leaves open:
//   - A zero mantissa reads as +0 whatever its sign; a nonzero one that underflows keeps
//     its sign ("-1E-400" is -0).
//   - A radix number is always a whole-number literal for the suffix test. With no digit
//     after its prefix it is 0; digits beyond 32 bits shift the high ones out (the low 32
//     bits are kept). "&" followed directly by a sign is octal with that sign.
//   - After a radix number only the character directly after its last digit can be a
//     suffix; a blank ends the number and nothing after it is looked at.
//
// Examples:  "" -> 0   "1 2" -> 12   "-1.5e2" -> -150   "5-3" -> 5   "1.5.3" -> 1.5
//            "&HFFFF" -> -1   "&HFFFF&" -> 65535   "&-5" -> -5   "12%" -> 12
//            "1.5%" -> RunError 13   "1E400%" -> RunError 6
//            "938416E26" -> 9.384159999999999e31 (one unit below the nearest double)
#pragma once

#include <cstddef>
#include <string_view>

namespace sg {

// Reads `text` in place: no copy and no allocation.
double readNumber(std::string_view text);

// readNumber's value, and how far the reading went, for a caller that tells the user what
// a text was read as: `end` is the position just past the number and its type suffix (the
// first character that was not read, or the examination limit), `anyDigit` whether the
// number held a digit at all (for a radix number: a digit of its base).
//
//   "69x1.6" -> 69, end 2, digit      "abc" -> 0, end 0, no digit      "12#" -> 12, end 3
//   "-"      -> 0, end 1, no digit    "&H"  -> 0, end 2, no digit      " 1 2 " -> 12, end 5
struct NumberReading {
  double value = 0;
  std::size_t end = 0;
  bool anyDigit = false;
};
NumberReading readNumberNoting(std::string_view text);

}  // namespace sg
