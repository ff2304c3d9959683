// The command tail on a system that hands over the arguments one by one.
#include "services/text/text.h"

namespace sg {

Text commandTail(int argc, const char* const* argv) {
  // The tail that the program's design expects is the rest of one command line, so the
  // arguments are joined with single blanks.
  Text joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined.push_back(' ');
    joined.append(argv[i]);
  }
  return tailOfCommandLine(joined);
}

}  // namespace sg
