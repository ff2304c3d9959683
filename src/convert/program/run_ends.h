// The two ends of a run of sphergen: the normal end and the end after a RunError. Both
// close every channel; the end after an error writes the numbered report first and offers
// the key prompt at an interactive console.
#pragma once

#include <string_view>

#include "services/errors/run_error.h"

namespace sg {

// Exit statuses. A normal conversion and the usage banner for an empty name end with 0;
// the banner for a refused name (one holding ".") ends with 2, since nothing was
// converted; a RunError ends with its code.
constexpr int kExitNormal = 0;
constexpr int kExitNameRefused = 2;

// Standard error carries one line for every RunError, "sphergen: <why> (error N)", right
// after its report on standard output, and the warnings that the caller passes (lines
// without the program's name, separated by line feeds, or empty for none), which come
// before the first error line or, when there is none, at the end. A standard error that is closed or broken loses
// them and changes nothing else.

// Closes all channels and returns the exit status to end the process with. A failure while
// closing is itself reported as a RunError at the normal end's place (and then decides the
// status).
[[nodiscard]] int endNormally(int status, std::string_view warning = {});

// Writes the report of `error` (at its place) to standard output and `why` to standard error, closes all
// channels (reporting any failure of that in the same way, at the place of `error`), offers the key prompt when the
// console is interactive, and returns the exit status to end the process with.
[[nodiscard]] int endAfterError(const RunError& error, std::string_view why,
                                std::string_view warning = {});

// The end of a run that only prints a text (the answer to --help or --version): writes
// `text` to standard output and returns 0 when all of it was written; otherwise, after a
// line on standard error with the system's reason, 61 (Disk full) when the medium is full
// and 57 (Device I/O error) for any other failure.
[[nodiscard]] int endWithText(std::string_view text);

}  // namespace sg
