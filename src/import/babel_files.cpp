#include "import/babel_files.h"

#include <openbabel/atom.h>
#include <openbabel/babelconfig.h>
#include <openbabel/bond.h>
#include <openbabel/mol.h>
#include <openbabel/obconversion.h>
#include <openbabel/oberror.h>
#include <openbabel/obiter.h>
#include <openbabel/residue.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "import/decimal_text.h"
#include "import/elements.h"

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
  std::string firstError() {
    const std::vector<std::string> errors =
        OpenBabel::obErrorLog.GetMessagesOfLevel(OpenBabel::obError);
    if (errors.empty()) return {};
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

// XYZ: a line with the count of atoms, a title line, then a line per atom of its element
// and x, y and z, separated by blanks. Open Babel's XYZ reader reads a coordinate with the
// C library, which takes "0x10" for 16 and "1,5" for 1; the importer takes the text of the
// atom's own line instead, where Open Babel read its value. The text is that value's when
// it is a decimal number: the C library rounds it correctly, as from_chars does, so the two
// doubles are the same bits; a text that is no decimal number is left for the importer to
// refuse.
struct XyzLines {
  const std::string& bytes;
  std::size_t at = 0;  // where the molecule that Open Babel reads starts
  long line = 1;       // the line there
  // The start of the molecule's line `lineIndex` (0: the count line), where the last
  // look ended: the atoms come in the file's order, so each line is found once.
  std::size_t lineStart = 0;
  long lineIndex = 0;

  // The blank-separated fields of the line `count` lines after `at`, and that line.
  std::vector<std::string_view> fields(long count, long& fieldLine) {
    if (count < lineIndex) {
      lineStart = at;
      lineIndex = 0;
    }
    for (; lineIndex < count && lineStart < bytes.size(); ++lineIndex) {
      const std::size_t end = bytes.find('\n', lineStart);
      lineStart = end == std::string::npos ? bytes.size() : end + 1;
    }
    fieldLine = line + count;
    std::size_t end = bytes.find('\n', lineStart);
    if (end == std::string::npos) end = bytes.size();
    std::vector<std::string_view> found;
    const std::string_view text(bytes.data() + lineStart, end - lineStart);
    for (std::size_t next = 0; next < text.size();) {
      const std::size_t first = text.find_first_not_of(" \t\r", next);
      if (first == std::string_view::npos) break;
      const std::size_t last = std::min(text.find_first_of(" \t\r", first), text.size());
      found.push_back(text.substr(first, last - first));
      next = last;
    }
    return found;
  }

  // To where the stream stands before Open Babel reads the next molecule (it passes over
  // the blank lines after a molecule).
  void moveTo(std::size_t offset) {
    offset = std::min(offset, bytes.size());
    line +=
        static_cast<long>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    at = offset;
    lineStart = offset;
    lineIndex = 0;
  }
};

// Whether `text` is a decimal number whose correctly rounded double is `value`, or one
// beyond the doubles' range where `value` is too. False for a text that is no decimal
// number; the caller tells those apart.
bool sameValue(std::string_view text, double value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double read = 0;
  const std::from_chars_result end = std::from_chars(text.data(), text.data() + text.size(), read);
  if (end.ptr != text.data() + text.size()) return false;
  if (end.ec == std::errc::result_out_of_range) return !std::isfinite(value) || value == 0;
  return end.ec == std::errc() && read == value;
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
    startLine += std::count(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                            bytes.begin() + static_cast<std::ptrdiff_t>(to), '\n');
    start = to;
  };
  OpenBabel::OBMol molecule;
  const bool xyz = format == "xyz";
  XyzLines xyzLines{bytes};
  while (true) {
    molecule.Clear();
    const std::streamoff offset = in.tellg();
    moveTo(offset);
    if (xyz && offset >= 0) xyzLines.moveTo(static_cast<std::size_t>(offset));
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
      if (xyz) {
        const std::vector<std::string_view> fields =
            xyzLines.fields(1 + source.ordinal, source.line);
        const double values[] = {atom->GetX(), atom->GetY(), atom->GetZ()};
        std::string* texts[] = {&source.x, &source.y, &source.z};
        for (std::size_t axis = 0; axis < 3; ++axis) {
          const std::string_view field = axis + 1 < fields.size() ? fields[axis + 1] : "";
          // A decimal number that is not Open Babel's value means that this line is not
          // the one Open Babel read: the file is not as the importer takes XYZ files.
          if (!sameValue(field, values[axis]) && hundredthsText(field) &&
              !endsInUncertainty(field)) {
            throw ImportError{source.line, "Open Babel read the atom's " +
                                               std::string(1, static_cast<char>('x' + axis)) +
                                               " coordinate as " + shortestText(values[axis]) +
                                               " where the line has '" + std::string(field) + "'"};
          }
          *texts[axis] = std::string(field);
        }
      } else {
        source.x = shortestText(atom->GetX());
        source.y = shortestText(atom->GetY());
        source.z = shortestText(atom->GetZ());
      }
      source.water = isWater(&*atom, residues);
      visit(source);
    }
  }
  if (molecules == 0) {
    const std::string why = log.firstError();
    throw ImportError{startLine, "Open Babel read no molecule from it as " + format +
                                     (why.empty() ? std::string() : ": " + why)};
  }
  // A molecule that Open Babel could not finish ends the reading with an error in its log.
  const std::string why = log.firstError();
  if (!why.empty()) {
    throw ImportError{startLine, "Open Babel could not read molecule " +
                                     std::to_string(molecules + 1) +
                                     ", which starts on this line: " + why};
  }
  return text;
}

std::string babelVersion() { return BABEL_VERSION; }

}  // namespace sg
