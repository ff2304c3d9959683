// One import, from the structure file to NAME.dat: the reader chosen by the file's suffix
// (or --format), the atoms chosen, the atom lines and the header made, and the file
// written in one piece.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "import/import_options.h"
#include "import/selection.h"
#include "import/styled_atoms.h"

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

// Where a data file goes: the path the system is asked for, and the name as the user would
// write it.
struct DatTarget {
  std::string path;
  std::string shown;
};

// Where the data file of a base name goes, by the converter's name rules; a name that
// leads nowhere is a WriteError.
using DatLocator = std::function<DatTarget(const std::string& baseName)>;

struct ImportSummary {
  ReaderChoice choice;
  Selection selection;
  std::vector<std::pair<int, long long>> elements;  // atomic number, atoms; first seen first
  std::string datFile;                              // the file written, as the user would write it
  // The further parts (see parts.h), as the user would write them: empty for a structure
  // of at most nine elements.
  std::vector<std::string> partFiles;
  // A colour scheme's groups, as the data files' types (empty for the elements' colours).
  std::vector<TypeGroup> groups;
  // The bonds' file, as the user would write it, and its bonds; empty for spacefill.
  std::string bondsFile;
  long long bonds = 0;
  // Without bonds: an earlier import's bonds' file of NAME, as the user would write it,
  // where it was removed or found and not removed, and then why not.
  std::string oldBondsFile;
  std::string oldBondsLeft;
};

// The ImportError of the file, or a WriteError of a data file's path. `baseName` is NAME
// as the converter takes it; `locate` leads it, and the further parts' names, to files.
// The further parts are written first and NAME.dat, which names them, last. A further part
// replaces only a file that the import of the same NAME wrote as one of its parts. An
// import without bonds removes, once NAME.dat is in place, a bonds' file that this program
// wrote for NAME, which no data file names any more.
ImportSummary importStructure(const ImportOptions& options, const std::string& baseName,
                              const DatLocator& locate);

// "N 3924, C 14016, O 4076": the elements of part `part` (0 for NAME.dat), or of all parts.
std::string elementsText(const ImportSummary& summary);
std::string elementsText(const ImportSummary& summary, std::size_t part);

// Where the further parts' elements went, for the end of the import's line on standard
// output: "; Cl, Br, Na in TWELVE2.dat", or empty for a structure of one part.
std::string partsText(const ImportSummary& summary);

}  // namespace sg
