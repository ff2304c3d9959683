#include "import/babel_files.h"

#include <openbabel/atom.h>
#include <openbabel/babelconfig.h>
#include <openbabel/bond.h>
#include <openbabel/mol.h>
#include <openbabel/obconversion.h>
#include <openbabel/oberror.h>
#include <openbabel/obiter.h>
#include <openbabel/plugin.h>
#include <openbabel/residue.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "import/babel_atom_lines.h"
#include "import/decimal_text.h"
#include "import/elements.h"

#if SPHERGEN_STATIC_OPENBABEL
// A static Open Babel 3.1 compiles in these readers too, but EnableStaticPlugins() does not
// refer to them, so the linker would leave them out: the table refers to each (and is kept
// with its references, [[gnu::used]]), and each registers itself once it is linked in.
// (scripts/cross-openbabel.sh compiles WLN's parser, the JSON formats and GAMESS-UK's and
// ORCA's readers into it as well: nothing of Open Babel's refers to those either.)
namespace OpenBabel {
class Crystal09Format;
extern Crystal09Format theCrystal09Format;
class COFFormat;
extern COFFormat theCOFFormat;
class DALTONOutputFormat;
extern DALTONOutputFormat theDALTONOutputFormat;
class DALTONInputFormat;
extern DALTONInputFormat theDALTONInputFormat;
class LpmdFormat;
extern LpmdFormat theLpmdFormat;
class MDFFFormat;
extern MDFFFormat theMDFFFormat;
class POSFormat;
extern POSFormat thePOSFormat;
class SIESTAFormat;
extern SIESTAFormat theSIESTAFormat;
class SmileyFormat;
extern SmileyFormat theSmileyFormat;
class WLNFormat;
extern WLNFormat theWLNFormat;
class ChemDoodleJSONFormat;
extern ChemDoodleJSONFormat theChemDoodleJSONFormat;
class PubChemJSONFormat;
extern PubChemJSONFormat thePubChemJSONFormat;
class GAMESSUKInputFormat;
extern GAMESSUKInputFormat theGAMESSUKInputFormat;
class GAMESSUKOutputFormat;
extern GAMESSUKOutputFormat theGAMESSUKOutputFormat;
class OrcaOutputFormat;
extern OrcaOutputFormat theOrcaOutputFormat;
class OrcaInputFormat;
extern OrcaInputFormat theOrcaInputFormat;
}  // namespace OpenBabel

namespace {
[[gnu::used]] const void* const kReadersKept[] = {
    &OpenBabel::theCrystal09Format,
    &OpenBabel::theCOFFormat,
    &OpenBabel::theDALTONOutputFormat,
    &OpenBabel::theDALTONInputFormat,
    &OpenBabel::theLpmdFormat,
    &OpenBabel::theMDFFFormat,
    &OpenBabel::thePOSFormat,
    &OpenBabel::theSIESTAFormat,
    &OpenBabel::theSmileyFormat,
    &OpenBabel::theWLNFormat,
    &OpenBabel::theChemDoodleJSONFormat,
    &OpenBabel::thePubChemJSONFormat,
    &OpenBabel::theGAMESSUKInputFormat,
    &OpenBabel::theGAMESSUKOutputFormat,
    &OpenBabel::theOrcaOutputFormat,
    &OpenBabel::theOrcaInputFormat,
};
}  // namespace
#endif

namespace sg {

namespace {

// Open Babel writes its warnings and errors to standard error itself; the importer says
// in one line of its own what failed, so they are kept out of sight and the first error is
// quoted from its log.
struct QuietLog {
  std::ostringstream sink;
  QuietLog() {
    OpenBabel::obErrorLog.SetOutputStream(&sink);
    OpenBabel::obErrorLog.ClearLog();
  }
  ~QuietLog() { OpenBabel::obErrorLog.SetOutputStream(&std::clog); }
  // How many errors the log holds now.
  static std::size_t errorCount() {
    return OpenBabel::obErrorLog.GetMessagesOfLevel(OpenBabel::obError).size();
  }
  // The first error, among the first `considered` only where that is given.
  std::string firstError(std::size_t considered = static_cast<std::size_t>(-1)) {
    const std::vector<std::string> errors =
        OpenBabel::obErrorLog.GetMessagesOfLevel(OpenBabel::obError);
    if (errors.empty() || considered == 0) return {};
    std::string text = errors.front();
    // Open Babel's messages run over several indented lines.
    std::string flat;
    bool blank = false;
    for (const char c : text) {
      const bool space = c == '\n' || c == '\r' || c == ' ' || c == '\t';
      if (space) {
        blank = !flat.empty();
        continue;
      }
      if (blank) flat += ' ';
      blank = false;
      flat += c;
    }
    return flat;
  }
};

OpenBabel::OBFormat* formatFor(const std::string& format) {
#if SPHERGEN_STATIC_OPENBABEL
  // A static Open Babel has its formats compiled in, where the linker keeps only what is
  // referred to: EnableStaticPlugins refers to every one (and returns their names).
  static const bool enabled = !OpenBabel::EnableStaticPlugins().empty();
  (void)enabled;
#endif
  return OpenBabel::OBConversion::FindFormat(format.c_str());
}

// Water: a residue that gemmi names water (HOH, DOD, WAT, H2O), in a format that has
// residues, or else an oxygen with exactly two hydrogens and nothing else, and those
// hydrogens.
bool isWaterOxygen(OpenBabel::OBAtom* oxygen) {
  if (oxygen->GetAtomicNum() != 8) return false;
  int hydrogens = 0;
  for (OpenBabel::OBAtomAtomIter next(oxygen); next; ++next) {
    if (next->GetAtomicNum() != 1 || next->GetExplicitDegree() != 1) return false;
    ++hydrogens;
  }
  return hydrogens == 2;
}

// A residue's name as the file gives it: MOL2 files name a substructure by the residue and
// its number ("HOH301"), which Open Babel keeps whole.
std::string residueName(OpenBabel::OBResidue* residue) {
  std::string name = residue->GetName();
  const std::string number = std::to_string(residue->GetNum());
  if (name.size() > number.size() &&
      name.compare(name.size() - number.size(), number.size(), number) == 0) {
    name.erase(name.size() - number.size());
  }
  return name;
}

// `residues`: the file gave residues. Open Babel makes up residues for a molecule whose file
// has none (its chain perception names them) the first time they are asked for, so they
// are asked for only when the reader set them.
bool isWater(OpenBabel::OBAtom* atom, bool residues) {
  if (residues) {
    if (OpenBabel::OBResidue* residue = atom->GetResidue()) {
      return isWaterName(residueName(residue));
    }
  }
  if (isWaterOxygen(atom)) return true;
  if (atom->GetAtomicNum() == 1 && atom->GetExplicitDegree() == 1) {
    for (OpenBabel::OBAtomAtomIter next(atom); next; ++next) return isWaterOxygen(&*next);
  }
  return false;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// The atom's chain, residue and name where the format gives residues; empty where not.
// `chains`: the reader gives the residues' chains. Open Babel's MOL2 reader gives none (it
// passes over the chains of a SUBSTRUCTURE block), and its residues then keep the chain
// "A" that every new residue has: those atoms have no chain, as in other formats without
// chains, so that "A" does not select every atom of a file of two chains.
void nameByResidue(SourceAtom& source, OpenBabel::OBResidue* residue, OpenBabel::OBAtom* atom,
                   bool chains) {
  source.chain.clear();
  source.resName.clear();
  source.atomName.clear();
  source.seqNum = kNoSeqNum;
  source.insertion = ' ';
  if (residue == nullptr) return;
  const char chain = chains ? residue->GetChain() : '\0';
  source.chain = chain == '\0' ? std::string() : trimmed(std::string(1, chain));
  source.resName = residueName(residue);
  source.seqNum = residue->GetNum();
  const char insertion = residue->GetInsertionCode();
  source.insertion = insertion == '\0' ? ' ' : insertion;
  source.atomName = trimmed(residue->GetAtomID(atom));
}

Layout layoutOf(const std::string& format) {
  OpenBabel::OBFormat* found = formatFor(format);
  if (found == nullptr) return Layout::None;
  if (found == formatFor("xyz")) return Layout::Xyz;
  if (found == formatFor("sdf") || found == formatFor("mol")) return Layout::Mdl;
  if (found == formatFor("mol2")) return Layout::Mol2;
  return Layout::None;
}

}  // namespace

bool babelReads(const std::string& format) {
  OpenBabel::OBFormat* found = formatFor(format);
  return found != nullptr && (found->Flags() & NOTREADABLE) == 0;
}

std::string babelDescription(const std::string& format) {
  OpenBabel::OBFormat* found = formatFor(format);
  if (found == nullptr) return {};
  std::string text = found->Description();
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

StructureText readWithBabel(const std::string& bytes, const std::string& format,
                            const AtomVisit& visit) {
  QuietLog log;
  OpenBabel::OBConversion conversion;
  if (!conversion.SetInFormat(formatFor(format))) {
    throw ImportError{0, "Open Babel does not read the format '" + format + "'"};
  }
  std::istringstream in(bytes);
  StructureText text;
  SourceAtom source;
  long molecules = 0;
  // Where the molecule being read starts, for a message: Open Babel names no line.
  std::size_t start = 0;
  long startLine = 1;
  const auto moveTo = [&](std::streamoff offset) {
    const std::size_t to = offset < 0 ? bytes.size() : static_cast<std::size_t>(offset);
    if (to <= start || to > bytes.size()) return;
    // A line number is a long, 32 bits on Windows: 2^31 lines, beyond any structure file
    // (the default limit of 1 GiB holds fewer lines than that).
    startLine +=
        static_cast<long>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
    start = to;
  };
  OpenBabel::OBMol molecule;
  // The id of the molecule's atom before its first: the atoms of all molecules are numbered
  // on from 1.
  long firstId = 0;
  const Layout layout = layoutOf(format);
  AtomLineFinder atomLines(bytes, layout);
  // The log's errors before the last read, and where that read started.
  std::size_t errorsBefore = 0;
  std::streamoff readFrom = 0;
  while (true) {
    molecule.Clear();
    const std::streamoff offset = in.tellg();
    moveTo(offset);
    if (layout != Layout::None && offset >= 0) {
      atomLines.moveTo(static_cast<std::size_t>(offset));
      if (const long shortLine = atomLines.shortAtomLine()) {
        throw ImportError{shortLine,
                          "the atom line lacks a field: it must have the index, the type, x, y "
                          "and z and the atom-atom mapping number"};
      }
    }
    errorsBefore = QuietLog::errorCount();
    readFrom = offset;
    try {
      if (!conversion.Read(&molecule, &in)) break;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      throw ImportError{startLine, "Open Babel could not read molecule " +
                                       std::to_string(molecules + 1) +
                                       ", which starts on this line: " + error.what()};
    }
    ++molecules;
    if (molecules == 1) text.title = molecule.GetTitle();
    if (molecule.NumAtoms() > 0 && molecule.GetDimension() == 0) {
      throw ImportError{startLine, "molecule " + std::to_string(molecules) +
                                       ", which starts on this line, has no coordinates in "
                                       "this format (" +
                                       format + ")"};
    }
    source.model = std::to_string(molecules);
    source.ordinal = 0;
    const bool residues = molecule.HasChainsPerceived();
    for (OpenBabel::OBMolAtomIter atom(molecule); atom; ++atom) {
      ++source.ordinal;
      // Open Babel keeps whatever number a reader set (a MOL2 file's damaged atom line
      // gives one past the table); only 1 to 118 tell an element.
      const unsigned number = atom->GetAtomicNum();
      source.atomicNumber = number <= 118 ? static_cast<int>(number) : 0;
      source.elementText = atom->GetType();
      source.virtualSite = false;
      if (source.atomicNumber == 0) {
        // Open Babel's dummy atom: a type that names one ("Du" of MOL and MOL2 files), or
        // a name that it did not know ("Me1", "MW"), told by the importer's rules of names.
        NamedElement told = elementFromSymbol(source.elementText);
        if (!told.virtualSite) {
          OpenBabel::OBResidue* residue = residues ? atom->GetResidue() : nullptr;
          if (residue != nullptr) source.elementText = residue->GetAtomID(&*atom);
          told = elementFromName(source.elementText,
                                 residue != nullptr ? residueName(residue) : std::string(), false);
        }
        source.atomicNumber = told.atomicNumber;
        source.virtualSite = told.virtualSite;
      }
      const double values[] = {atom->GetX(), atom->GetY(), atom->GetZ()};
      std::string* texts[] = {&source.x, &source.y, &source.z};
      const std::optional<AtomText> line =
          layout != Layout::None ? atomLines.atom(source.ordinal) : std::nullopt;
      source.line = line ? line->line : 0;
      // Past a field that is no decimal number, Open Babel's reader may have lost its place
      // on the line (MOL2 gives "1,5 2 3" as 1, 0, 0): those values are not compared, and
      // the importer refuses the first field that is no number.
      bool lost = false;
      for (std::size_t axis = 0; axis < 3; ++axis) {
        if (!line) {
          *texts[axis] = shortestText(values[axis]);
          continue;
        }
        const std::string& field = line->coordinates[axis];
        const bool decimal = hundredthsText(field) && !endsInUncertainty(field);
        // A decimal number that is not Open Babel's value means that this line is not the
        // one Open Babel read: the file is not as the importer takes its format.
        if (!lost && decimal && !sameValue(field, values[axis])) {
          throw ImportError{source.line, "Open Babel read the atom's " +
                                             std::string(1, static_cast<char>('x' + axis)) +
                                             " coordinate as " + shortestText(values[axis]) +
                                             " where the line has '" + field + "'"};
        }
        lost = lost || !decimal;
        *texts[axis] = field;
      }
      source.water = isWater(&*atom, residues);
      source.id = firstId + static_cast<long>(atom->GetIdx());
      nameByResidue(source, residues ? atom->GetResidue() : nullptr, &*atom,
                    layout != Layout::Mol2);
      visit(source);
    }
    // The bonds of the file's bond block, or those that Open Babel's reader perceived where
    // the format has none (XYZ).
    for (OpenBabel::OBMolBondIter bond(molecule); bond; ++bond) {
      text.bonds.emplace_back(firstId + static_cast<long>(bond->GetBeginAtomIdx()),
                              firstId + static_cast<long>(bond->GetEndAtomIdx()));
    }
    firstId += static_cast<long>(molecule.NumAtoms());
  }
  if (molecules == 0) {
    const std::string why = log.firstError();
    throw ImportError{startLine, "Open Babel read no molecule from it as " + format +
                                     (why.empty() ? std::string() : ": " + why)};
  }
  // A molecule that Open Babel could not finish ends the reading with an error in its log.
  // An XML reader has taken the whole document by the end of its last molecule, and the
  // read after it, which starts where nothing is left, reports the end of the document
  // itself as "Extra content at the end of the document": that is the end, not a molecule
  // lost (Open Babel's own conversion stops there too). Any other error of that read, and
  // any error of a read that started before the end, still counts.
  const bool atEnd =
      readFrom < 0 || static_cast<std::size_t>(readFrom) >= bytes.size() ||
      bytes.find_first_not_of(" \t\r\n", static_cast<std::size_t>(readFrom)) == std::string::npos;
  const bool xml = (conversion.GetInFormat()->Flags() & READXML) != 0;
  const std::vector<std::string> all = OpenBabel::obErrorLog.GetMessagesOfLevel(OpenBabel::obError);
  const bool onlyTheEnd =
      atEnd && xml && all.size() > errorsBefore &&
      std::all_of(all.begin() + static_cast<std::ptrdiff_t>(errorsBefore), all.end(),
                  [](const std::string& error) {
                    return error.find("Extra content at the end of the document") !=
                           std::string::npos;
                  });
  const std::string why = log.firstError(onlyTheEnd ? errorsBefore : all.size());
  if (!why.empty()) {
    throw ImportError{startLine, "Open Babel could not read molecule " +
                                     std::to_string(molecules + 1) +
                                     ", which starts on this line: " + why};
  }
  return text;
}

std::optional<std::vector<SourceBond>> babelPdbBonds(const std::string& bytes,
                                                     std::size_t molecule) {
  QuietLog log;
  OpenBabel::OBConversion conversion;
  if (!conversion.SetInFormat(formatFor("pdb"))) return std::nullopt;
  std::istringstream in(bytes);
  OpenBabel::OBMol read;
  try {
    for (std::size_t i = 0; i < molecule; ++i) {
      read.Clear();
      if (!conversion.Read(&read, &in)) return std::nullopt;
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::vector<SourceBond> bonds;
  for (OpenBabel::OBMolBondIter bond(read); bond; ++bond) {
    OpenBabel::OBAtom* first = bond->GetBeginAtom();
    OpenBabel::OBAtom* second = bond->GetEndAtom();
    OpenBabel::OBResidue* firstResidue = first->GetResidue();
    OpenBabel::OBResidue* secondResidue = second->GetResidue();
    if (firstResidue == nullptr || secondResidue == nullptr) continue;
    bonds.emplace_back(static_cast<long>(firstResidue->GetSerialNum(first)),
                       static_cast<long>(secondResidue->GetSerialNum(second)));
  }
  return bonds;
}

std::string babelVersion() { return BABEL_VERSION; }

}  // namespace sg
