// readNumber: the text of a numeric field to a double.
//
// Forgiving: any text gives a number. Leading blanks, tabs and line feeds are skipped;
// inside a decimal number blanks, tabs, LF and CR are ignored; 18 significant digits
// count; E or D marks the exponent; &H / &O / & introduce hexadecimal and octal whole
// numbers; a type suffix # ! % & may follow. The value is formed in this program's own
// 64-bit-significand working format (extended.h) by scaling with a table of powers of ten,
// each product rounded to nearest, ties to even, so the result is the same bits on every
// CPU and compiler. Fails only with RunError 6 (beyond the double range) and RunError 13
// (a % or & suffix that contradicts the number).
//
// Examples:  "" -> 0   "1 2" -> 12   "-1.5e2" -> -150   "5-3" -> 5   "&HFFFF" -> -1
//            "938416E26" -> 9.384159999999999e31 (one unit below the nearest double)
#pragma once

#include <string_view>

namespace sg {

double readNumber(std::string_view text);

}  // namespace sg
