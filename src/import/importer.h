// One import, from the structure file to NAME.dat: the reader chosen by the file's suffix
// (or --format), the atoms chosen, the atom lines and the header made, and the file
// written in one piece.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "import/import_options.h"
#include "import/selection.h"

namespace sg {

enum class Reader { Pdb, Mmcif, Babel };

struct ReaderChoice {
  Reader reader = Reader::Babel;
  std::string format;       // the Open Babel format's identifier, for Reader::Babel
  std::string description;  // "PDB, read by gemmi 0.5.7"
};

// The reader for FILE, by --format or by the suffix under any ".gz". An ImportError when
// neither tells one.
ReaderChoice chooseReader(const std::string& file, const std::string& format);

// The default NAME: FILE's name up to its first ".", in upper case.
//   defaultName("data/4jsv.cif.gz") -> "4JSV"
std::string defaultName(const std::string& file);

// Whether the file at `datPath` is a data file that this program wrote from a file named
// as `file` is (its last component): its header says so.
bool importedFrom(const std::string& datPath, const std::string& file);

struct ImportSummary {
  ReaderChoice choice;
  Selection selection;
  std::vector<std::pair<int, long long>> elements;  // atomic number, atoms; first seen first
  std::string datFile;                              // the file written, as the user would write it
};

// The ImportError of the file, or a WriteError of NAME.dat's path (`datPath`, where the
// converter's name rules lead NAME.dat).
ImportSummary importStructure(const ImportOptions& options, const std::string& datPath,
                              const std::string& datShown);

// "N 3924, C 14016, O 4076".
std::string elementsText(const ImportSummary& summary);

}  // namespace sg
