#include "import/elements.h"

#include <cstdio>
#include <gemmi/elem.hpp>

#include "import/decimal_text.h"

namespace sg {

std::string radiusText(int atomicNumber) {
  const gemmi::Element element(atomicNumber);
  // The table holds each radius with two decimals, as floats: printed to two decimals they
  // give the table's own text back, which is then divided by 10 in decimal.
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(element.vdw_r()));
  const std::optional<std::string> tenth = shiftedText(text, -1, 3);
  return tenth ? *tenth : std::string("0");
}

std::string elementSymbol(int atomicNumber) { return gemmi::Element(atomicNumber).name(); }

}  // namespace sg
