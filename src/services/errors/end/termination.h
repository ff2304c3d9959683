// The two ends of a run: the normal end and the end after a RunError.
#pragma once

#include "services/errors/run_error.h"

namespace sg {

// Exit statuses. A normal conversion and the usage banner for an empty name end with 0;
// the banner for a refused name (one holding ".") ends with 2, since nothing was
// converted; a RunError ends with its code.
constexpr int kExitNormal = 0;
constexpr int kExitNameRefused = 2;

// Closes all channels and returns the exit status to end the process with. A failure while
// closing is itself reported as a RunError (and then decides the status).
[[nodiscard]] int endNormally(int status);

// Writes the report of `error` to standard output, closes all channels (reporting any
// failure of that in the same way), offers the key prompt when the console is interactive,
// and returns the exit status to end the process with.
[[nodiscard]] int endAfterError(RunError error);

// The report's text for `error` at `site`: CR LF, "<message> in module SPHERGEN at address
// SSSS:OOOO", CR LF.
std::string reportText(RunError error, CallSite site);

}  // namespace sg
