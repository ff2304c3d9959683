// The coordinates of an atom line: a length in angstrom, as decimal text, turned into
// hundredths of an angstrom with at most two decimals, rounded half to even on the
// decimal digits themselves (never through binary floating point).
//
//   hundredthsText("-20.014")     -> "-2001.4"
//   hundredthsText("-19.230")     -> "-1923"       (no trailing zeros, no point)
//   hundredthsText("0.000")       -> "0"           (-0.000 too: no minus on zero)
//   hundredthsText("1.23455")     -> "123.46"      (5 after an odd digit: up)
//   hundredthsText("1.23445")     -> "123.44"      (5 after an even digit: stays)
//   hundredthsText("1.234451")    -> "123.45"      (past the half: up)
//   hundredthsText("12.5(3)")     -> "1250"        (a standard uncertainty is not the value)
//   hundredthsText("1.5e-3")      -> "0.15"
//   hundredthsText("?")           -> nullopt       (no number)
//
// A binary double from a reader that keeps no text is taken as its shortest decimal text
// (the fewest digits that read back as the same double). When the file's text has at most
// 15 significant digits and the reader rounded it correctly, that text has the file's
// value exactly: two different decimals of 15 digits or fewer never round to one double.
//
//   shortestText(-20.014)         -> "-20.014"
//   shortestText(1e-7)            -> "1e-07"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sg {

std::optional<std::string> hundredthsText(std::string_view decimal);

// The general form: the value times 10^shift, rounded half to even to `decimals` places.
//   shiftedText("1.55", -1, 3) -> "0.155"
std::optional<std::string> shiftedText(std::string_view decimal, long shift, long decimals);

std::string shortestText(double value);

// Whether the text ends in a standard uncertainty, "12.5(3)": crystallographic files write
// one after a value; a coordinate field of any other format with one is no number.
bool endsInUncertainty(std::string_view decimal);

// Whether sphergen can take the text of hundredthsText as an atom line's coordinate: it
// multiplies the value by 0.01 and keeps the product as a single, so the coordinate may
// reach about 3.4 x 10^38 angstrom, the data file's value about 3.4 x 10^40.
//   converterHolds("34000000000000000000000000000000000000000") -> true   (3.4e40)
//   converterHolds("35000000000000000000000000000000000000000") -> false
bool converterHolds(std::string_view hundredths);

}  // namespace sg
