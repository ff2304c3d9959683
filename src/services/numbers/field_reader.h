// Reading a numeric field straight into a stored single.
//
// readSingle(text, factor) is the single that storeSingle(readNumber(text)) gives for a
// factor of 1, and scaleToSingle(readNumber(text), factor) for any other, bit for bit and
// with the same RunErrors. The fields that data files are made of (an optional "-" and up
// to 15 digits with at most one point, nothing else) are read without the working format:
// their exact value times the factor is formed as a ratio of integers and rounded to the
// nearest single directly. That is the single the general path ends on unless the exact
// product lies within that path's rounding errors (under 2^-52 of the value) of a halfway
// point between two singles; for those, and for every other text, the general path runs.
//
// Examples:  readSingle("-2001.4", 0.01f) == scaleToSingle(readNumber("-2001.4"), 0.01f)
//            readSingle("0.17", 10.0f) == 1.70000005f      readSingle("", 1.0f) == 0
#pragma once

#include <cstddef>
#include <string_view>

namespace sg {

float readSingle(std::string_view text, float factor);

// For a caller that reads a field as it finds its end: when `text` begins with a field of
// the plain shape right before a `delimiter` (a character that cannot belong to that
// shape, such as ","), and the shortcut settles it, sets `result` to readSingle of that
// field and `length` to the field's length. Otherwise returns false and sets nothing: the
// caller cuts the field and reads it with readSingle.
bool readPlainField(std::string_view text, char delimiter, float factor, float& result,
                    std::size_t& length);

}  // namespace sg
