// One run of sphergen, from the command line to the exit status.
#pragma once

namespace sg {

// Converts NAME.dat into NAME.inc for the base name on the command line, or prints a
// usage banner; returns the process's exit status (0 after a conversion or the banner for
// an empty name, 2 after the banner for a name holding ".", a RunError's code after it).
int runSphergen(int argc, const char* const* argv);

}  // namespace sg
