// A structure of many elements goes to more than one data file, so that every element gets
// a texture of its own: the include file shows a type's slot by its first digit, so only
// slots 1 to 9 have textures to themselves. The elements, in the order of their first atom,
// go nine to a file; every atom goes to its element's file, in the structure's order.
// The first file is NAME.dat; the further parts are named by partName, and NAME.dat's
// header names them on one line, which sphergen-scene reads:
//
//   more parts: TWELVE2
//
//   partOfElement(0) -> 0, partOfElement(8) -> 0, partOfElement(9) -> 1
//   partCount(9) -> 1, partCount(12) -> 2, partCount(118) -> 14
//   partName("TWELVE", 1)   -> "TWELVE2"
//   partName("CAFFEINE", 1) -> "CAFFEIN2"
//   partName("ABCDEFGH", 9) -> "ABCDEF10"
//   partName("sub/X", 2)    -> "sub/X3"
//   partName("C:ABCDEFGH", 1) -> "C:ABCDEFG2"
//   partName("ABCDEFG2", 1) -> "ABCDEF_2"   (not NAME's own name)
//   partName("ABCDEF1", 11) -> "ABCDE_12"   (not part 1's "ABCDEF12")
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sg {

// Types a data file may hold, each with a texture of its own: molo1 to molo9.
constexpr std::size_t kTypesPerPart = 9;

// The prefix of NAME.dat's header line that names the further parts, blank-separated.
constexpr std::string_view kMorePartsLine = "more parts: ";

// The part (0 for NAME.dat) of the element whose first atom came `order`th (from 0) among
// the elements' first atoms.
constexpr std::size_t partOfElement(std::size_t order) { return order / kTypesPerPart; }

// The parts that `elements` distinct elements need (at least 1).
constexpr std::size_t partCount(std::size_t elements) {
  return elements == 0 ? 1 : partOfElement(elements - 1) + 1;
}

// The base name of part `part` (from 1; 0 is NAME itself) of the base name `baseName`:
// its last component cut to leave room for the part's number (from 2) within the eight
// characters a name may have, then that number. Where that is NAME's own name or an
// earlier part's, a free name of the form NAME cut short, "_" and the number (ABCDEF_2)
// is taken instead; no two parts of NAME, nor a part and NAME, have one name. A directory
// before it stays.
std::string partName(std::string_view baseName, std::size_t part);

}  // namespace sg
