// What a run of sphergen tells on standard error beside its numbered report: why it
// stopped, in plain words, and the warning for a data file with Unix line ends.
//
//   describeFailure(Overflow at value 4, line 12)  ->  "test.dat line 12, value 4 of the atom:
//                                                       the number is too large: beyond
//                                                       ±3.4 × 10^37, ..."
//   describeFailure(File not found at the data file's opening, no reason)
//                                                  ->  "cannot open TEST.dat for reading: the
//                                                       file was not found"
#pragma once

#include <cstdint>
#include <string>

#include "convert/value_warnings.h"
#include "services/errors/run_error.h"
#include "services/text/text.h"

namespace sg {

// What the run has to say on standard error, gathered as it goes.
struct RunFacts {
  Text dataFileName;
  Text includeFileName;
  // The data file as it was found on disk ("test.dat" for TEST.dat), once it is open.
  std::string dataFileOnDisk;
  // Lines read that held a line feed: only a CR ends a line, so a file with Unix line ends
  // is read with its lines run together.
  std::uint64_t unixLines = 0;
  // Why the run stopped, once a RunError has been described; empty before.
  std::string failure;
  // The values that were not read as written, or that the include file writes as "%".
  ValueTally values = startValueTally();
};

// Why `error` stopped the run, by the place of the converter it was raised at: for an error
// while a line of the data file was read or handled, that line (and the value of the atom,
// when reading it failed) comes first; running out of memory there names the line too. The
// file layer's reason stands for a failure of its own.
std::string describeFailure(const RunError& error, const RunFacts& facts);

// The data file as the user knows it: as found on disk once it was opened, else as named.
const std::string& dataFileShown(const RunFacts& facts);

// What a base name that the file layer refused (RunError `error` when the data file was
// opened) needs to be given: for a last component of more than eight characters, the
// advice to rename the file; empty otherwise.
std::string nameLengthAdvice(const RunError& error, std::string_view baseName);

// Every warning of the run, one per line: the line ends first, then the values
// (valueWarnings); empty when there is none.
std::string runWarnings(const RunFacts& facts);

// The warning for a data file whose lines held line feeds, naming the command that converts
// the file as it was found on disk; empty when no line held one.
std::string lineEndWarning(const RunFacts& facts);

}  // namespace sg
