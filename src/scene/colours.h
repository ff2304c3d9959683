// The colours of the textures molo0 to molo9 in a generated scene.
//
// A type value that is a whole number from 1 to 118 is taken as an atomic number and gets
// its element's usual colour (the familiar molecular-graphics colours: H white, C grey,
// N blue, O red, S yellow, P orange, F and Cl green, Fe orange-brown). Every other value (0,
// negative, fractional, 119 and above) gets the palette colour of the texture digit, so a
// texture always has a fixed, distinct colour.
//
//   typeColour(8, 4)    -> O, 1.000 0.051 0.051 (red)
//   typeColour(12, 6)   -> Mg, dark green (not the bright green of F and Cl beside it)
//   typeColour(6.5, 3)  -> palette colour 3
#pragma once

#include <string_view>

namespace sg {

// Components 0 to 1, in sRGB (the scene writes them as `srgb`).
struct Rgb {
  double red = 0;
  double green = 0;
  double blue = 0;
};

struct TypeColour {
  Rgb colour;
  std::string_view element;  // the element's symbol, or empty for a palette colour
};

// The highest atomic number with an element colour.
constexpr int kLastElement = 118;

// The atomic number of a type value: the value when it is a whole number from 1 to 118,
// otherwise 0.
int atomicNumber(float typeValue);

// The palette colour of texture digit 0 to 9.
Rgb paletteColour(int textureDigit);

// The colour of a texture whose first slot holds `typeValue`.
TypeColour typeColour(float typeValue, int textureDigit);

}  // namespace sg
