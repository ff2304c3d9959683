// What a run of sphergen tells on standard error beside its numbered report: why it
// stopped, in plain words, and the warning for a data file with Unix line ends.
//
//   describeFailure(Overflow at value 4, line 12)  ->  "TEST.dat line 12, value 4 of the atom:
//                                                       the number is too large for a single"
//   describeFailure(File not found at the data file's opening, nothing noted)
//                                                  ->  "cannot open TEST.dat for reading: the
//                                                       file was not found"
#pragma once

#include <cstdint>
#include <string>

#include "services/errors/run_error.h"
#include "services/text/text.h"

namespace sg {

// What the run has to say on standard error, gathered as it goes.
struct RunNotes {
  Text dataFileName;
  Text includeFileName;
  // Lines read that held a line feed: only a CR ends a line, so a file with Unix line ends
  // is read with its lines run together.
  std::uint64_t unixLines = 0;
  // Why the run stopped, once a RunError has been described; empty before.
  std::string failure;
};

// Why `error` stopped the run, by the place of the converter it was raised at: for an error
// while a line of the data file was read or handled, that line (and the value of the atom,
// when reading it failed) comes first; running out of memory there names the line too. The
// file layer's note stands for the reason of a failure of its own.
std::string describeFailure(const RunError& error, const RunNotes& notes);

// A word of a shell command as the shell reads it: in single quotes unless it is made of
// characters that the shell takes literally.
std::string shellWord(const std::string& word);

// The warning for a data file whose lines held line feeds, naming the command that converts
// the file as it was found on disk; empty when no line held one.
std::string lineEndWarning(const RunNotes& notes);

}  // namespace sg
