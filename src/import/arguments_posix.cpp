/*
 * Copies the arguments after the program's name; an argc of 0 gives an empty list.
 */
#include "import/arguments.h"

namespace sg {

std::vector<std::string> programArguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace sg
