// The command line of sphergen-import:
//
//   sphergen-import [OPTION]... FILE [NAME]
//   sphergen-import --help | --version
//
// Options (a value may also follow an "=": --model=2):
//   --model N          the model (a PDB/mmCIF model number, or the Nth molecule of another
//                      format) instead of the first
//   --altloc L         atoms without alternate locations and those of location L, instead
//                      of each atom's first location; "all" keeps every location
//   --no-hydrogens     leaves out hydrogen and deuterium atoms
//   --no-water         leaves out water molecules
//   --format FMT       the format where FILE's suffix does not tell it: pdb, mmcif, or an
//                      Open Babel format (xyz, sdf, mol2, ...)
//   --max-size SIZE    the most bytes FILE may have, uncompressed (default 1G), in bytes or
//                      with K, M, G or T (powers of 1024)
//   --style STYLE      spacefill (the default), ball-and-stick or sticks
//   --colour SCHEME    element (the default), chain, residue, bfactor or a colour's name
//   --select SEL       only the atoms of a selection in gemmi's syntax ("/1/A/10-50")
//   --all-models       every model to a data file of its own (see all_models.h)
// "--" ends the options, so a FILE that starts with "-" can follow it.
//
//   {"4jsv.cif.gz"}                  -> file "4jsv.cif.gz", name "" (made from the file)
//   {"--altloc", "B", "3al1.pdb", "x"} -> altloc letter B, name "x"
//   {"--altloc=BB", "f"}             -> error "--altloc takes one letter or 'all', not 'BB'"
//   {"--max-size", "3G", "f"}        -> a limit of 3 * 2^30 bytes
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "import/input_file.h"
#include "import/selection.h"
#include "import/styles.h"

namespace sg {

struct ImportOptions {
  std::string file;
  std::string name;                            // empty: from FILE's name
  std::string format;                          // empty: from FILE's suffix
  std::uint64_t maxSize = kDefaultInputLimit;  // bytes of FILE, uncompressed
  SelectionRules rules;
  // The picture's style and colours, and --select's text (empty: every atom).
  Style style = Style::Spacefill;
  ColourChoice colour;
  std::string select;
  bool help = false;
  bool version = false;
  bool allModels = false;  // every model to a data file of its own
};

struct ParsedImportOptions {
  ImportOptions options;
  std::string error;  // empty when the command line is good
};

ParsedImportOptions parseImportOptions(int argc, const char* const* argv);

std::string_view importUsage();

}  // namespace sg
