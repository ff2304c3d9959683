// The words of a RunError's end: the numbered report on standard output and the one line on
// standard error, with the plain output that carries them.
//
//   reportText(File not found at 1000:0040)  ->  "\r\nFile not found in module SPHERGEN at
//                                               address 1000:0040\r\n"
//   failureLine(Overflow, "T.dat line 3, value 2 of the atom: too large")
//                                          ->  "sphergen: T.dat line 3, value 2 of the atom:
//                                               too large (error 6)\n"
//
// The program that owns the run (convert/program/run_ends.h) writes them, closes the files and ends.
#pragma once

#include <string>
#include <string_view>

#include "services/errors/run_error.h"

namespace sg {

// The program's name as it begins every line on standard error.
inline constexpr std::string_view kProgramPrefix = "sphergen: ";

// The report's text for `error` at its place: CR LF, "<message> in module SPHERGEN at
// address SSSS:OOOO", CR LF.
std::string reportText(const RunError& error);

// The line on standard error for `error`: "sphergen: " + why + " (error N)" and a line feed.
std::string failureLine(const RunError& error, std::string_view why);

// Why a RunError that no operation described further happened: its reason, or else the
// code's meaning.
std::string failureReason(const RunError& error);

// The system's plain character output, outside the console layer, so that the report is
// written whether or not standard output is redirected. A closed or broken stream loses the
// bytes and changes nothing else: the run still closes its files.
void writeStandardOutput(std::string_view bytes);
void writeStandardError(std::string_view bytes);

}  // namespace sg
