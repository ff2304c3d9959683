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
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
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

// Open Babel's readers of XYZ, SDF/MOL and MOL2 files read a coordinate with the C
// library, which takes "0x10" for 16, "1,5" for 1 and, in SDF and MOL files, "abc" or a
// blank field for 0; the importer takes the text of the atom's own line instead, where
// Open Babel read its value. The text is that value's when it is a decimal number: the C
// library rounds it correctly, as from_chars does, so the two doubles are the same bits; a
// text that is no decimal number is left for the importer to refuse. The atom's line is
// found from where Open Babel's stream stands before the molecule, without reading the
// format itself; the atoms come in the file's order, so each line is found once.

// The lines of the molecule that Open Babel reads next.
struct MoleculeLines {
  const std::string& bytes;
  std::size_t at = 0;  // where the molecule starts
  long line = 1;       // the line there
  // The start of the molecule's line `lineIndex` (0: its first line), where the last look
  // ended.
  std::size_t lineStart = 0;
  long lineIndex = 0;

  // The text of the molecule's line `index`, without its line end; none past the file.
  std::optional<std::string_view> text(long index) {
    if (index < lineIndex) {
      lineStart = at;
      lineIndex = 0;
    }
    for (; lineIndex < index && lineStart < bytes.size(); ++lineIndex) {
      const std::size_t end = bytes.find('\n', lineStart);
      lineStart = end == std::string::npos ? bytes.size() : end + 1;
    }
    if (lineIndex < index || lineStart >= bytes.size()) return std::nullopt;
    std::size_t end = bytes.find('\n', lineStart);
    if (end == std::string::npos) end = bytes.size();
    std::string_view found(bytes.data() + lineStart, end - lineStart);
    if (!found.empty() && found.back() == '\r') found.remove_suffix(1);
    return found;
  }

  // The file's line number of the molecule's line `index`.
  long fileLine(long index) const { return line + index; }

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

// The blank-separated fields of a line.
std::vector<std::string_view> blankFields(std::string_view text) {
  std::vector<std::string_view> found;
  for (std::size_t next = 0; next < text.size();) {
    const std::size_t first = text.find_first_not_of(" \t\r", next);
    if (first == std::string_view::npos) break;
    const std::size_t last = std::min(text.find_first_of(" \t\r", first), text.size());
    found.push_back(text.substr(first, last - first));
    next = last;
  }
  return found;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// The formats whose atoms the importer finds on their lines.
enum class Layout {
  // Every other format: Open Babel's values alone.
  None,
  // A line with the count of atoms, a title line, then a line per atom of its element and
  // x, y and z, separated by blanks.
  Xyz,
  // SDF and MOL: a title, program and comment line, the counts line, then the atom block.
  // V2000: the counts line's columns 1-3 give the atoms, each atom line has x, y and z in
  // columns 1-10, 11-20 and 21-30. V3000: the atom lines between "M  V30 BEGIN ATOM" and
  // "M  V30 END ATOM" give the index, type, x, y, z and the atom-atom mapping number.
  Mdl,
  // MOL2: the lines after "@<TRIPOS>ATOM", up to the next section, give the id, name, x,
  // y and z.
  Mol2,
};

Layout layoutOf(const std::string& format) {
  OpenBabel::OBFormat* found = formatFor(format);
  if (found == nullptr) return Layout::None;
  if (found == formatFor("xyz")) return Layout::Xyz;
  if (found == formatFor("sdf") || found == formatFor("mol")) return Layout::Mdl;
  if (found == formatFor("mol2")) return Layout::Mol2;
  return Layout::None;
}

// An atom's line in the file and the text of its three coordinates there.
struct AtomText {
  long line = 0;
  std::array<std::string, 3> coordinates;
  // V3000: whether the line has the index, type, coordinates and the atom-atom mapping
  // number that such a line must have (Open Babel's reader reads past a shorter one).
  bool whole = true;
};

// Finds the line of each atom of the molecule that Open Babel reads next, in the layout of
// its format.
class AtomLineFinder {
 public:
  AtomLineFinder(const std::string& bytes, Layout layout) : lines_{bytes}, layout_(layout) {}

  // To where the stream stands before Open Babel reads the next molecule.
  void moveTo(std::size_t offset) {
    lines_.moveTo(offset);
    found_ = -1;
  }

  // Atom `ordinal` (from 1) of the molecule; none where the molecule has no line of its
  // own for it (an atom that Open Babel added). An atom line that is missing or short
  // gives blank coordinates, for the importer to refuse.
  std::optional<AtomText> atom(long ordinal) {
    if (found_ < 0 || ordinal <= found_) start();
    std::optional<AtomText> text;
    while (found_ < ordinal) {
      text = next();
      if (!text) return std::nullopt;
      ++found_;
    }
    return text;
  }

  // The line of the molecule's first V3000 atom line that lacks a field Open Babel needs
  // (which it reads past the line's fields, and crashes), or 0 where there is none. Asked
  // before Open Babel reads the molecule.
  long shortAtomLine() {
    if (layout_ != Layout::Mdl) return 0;
    start();
    long line = 0;
    if (v3000_) {
      for (std::optional<AtomText> text = next(); text && line == 0; text = next()) {
        if (!text->whole) line = text->line;
      }
    }
    found_ = -1;
    return line;
  }

 private:
  static constexpr long kNoEnd = -1;

  // The first line from `from` on that starts with `head`, or kNoEnd.
  long lineStarting(long from, std::string_view head) {
    for (long index = from;; ++index) {
      const std::optional<std::string_view> text = lines_.text(index);
      if (!text) return kNoEnd;
      if (text->starts_with(head)) return index;
    }
  }

  void start() {
    found_ = 0;
    atoms_ = kNoEnd;
    v3000_ = false;
    switch (layout_) {
      case Layout::Xyz:
        cursor_ = 2;
        break;
      case Layout::Mdl: {
        const std::string_view counts = lines_.text(3).value_or("");
        cursor_ = 4;
        if (counts.find("V3000") != std::string_view::npos) {
          v3000_ = true;
          const long begin = lineStarting(4, "M  V30 BEGIN ATOM");
          cursor_ = begin == kNoEnd ? kNoEnd : begin + 1;
        } else {
          const std::string_view number =
              trimmed(counts.substr(0, std::min<std::size_t>(3, counts.size())));
          long count = 0;
          const std::from_chars_result end =
              std::from_chars(number.data(), number.data() + number.size(), count);
          if (end.ec == std::errc() && end.ptr == number.data() + number.size()) atoms_ = count;
        }
        break;
      }
      case Layout::Mol2: {
        const long begin = lineStarting(0, "@<TRIPOS>ATOM");
        cursor_ = begin == kNoEnd ? kNoEnd : begin + 1;
        break;
      }
      case Layout::None:
        cursor_ = kNoEnd;
        break;
    }
  }

  // The atom on the line at the cursor, which moves past it.
  std::optional<AtomText> next() {
    if (cursor_ == kNoEnd) return std::nullopt;
    AtomText atom;
    atom.line = lines_.fileLine(cursor_);
    switch (layout_) {
      case Layout::Xyz: {
        const std::vector<std::string_view> fields =
            blankFields(lines_.text(cursor_++).value_or(""));
        for (std::size_t axis = 0; axis < 3 && axis + 1 < fields.size(); ++axis) {
          atom.coordinates[axis] = fields[axis + 1];
        }
        return atom;
      }
      case Layout::Mdl:
        return v3000_ ? nextV3000(atom) : nextV2000(atom);
      case Layout::Mol2: {
        // A blank line is an atom line too, as Open Babel's reader takes it.
        const std::optional<std::string_view> text = lines_.text(cursor_);
        if (!text || text->starts_with("@<TRIPOS>")) return std::nullopt;
        ++cursor_;
        const std::vector<std::string_view> fields = blankFields(*text);
        for (std::size_t axis = 0; axis < 3 && axis + 2 < fields.size(); ++axis) {
          atom.coordinates[axis] = fields[axis + 2];
        }
        return atom;
      }
      case Layout::None:
        break;
    }
    return std::nullopt;
  }

  std::optional<AtomText> nextV2000(AtomText& atom) {
    if (atoms_ != kNoEnd && found_ >= atoms_) return std::nullopt;
    const std::string_view text = lines_.text(cursor_++).value_or("");
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const std::size_t column = 10 * axis;
      if (column < text.size()) atom.coordinates[axis] = trimmed(text.substr(column, 10));
    }
    return atom;
  }

  std::optional<AtomText> nextV3000(AtomText& atom) {
    const std::optional<std::string_view> text = lines_.text(cursor_);
    if (!text || text->starts_with("M  V30 END")) return std::nullopt;
    ++cursor_;
    // "M", "V30", the index, the type, x, y and z. A line continued on the next (ending in
    // '-') is not joined, as Open Babel's reader does not: its '-' is no number.
    const std::vector<std::string_view> fields = blankFields(*text);
    atom.whole = fields.size() >= 8;
    for (std::size_t axis = 0; axis < 3 && 4 + axis < fields.size(); ++axis) {
      atom.coordinates[axis] = fields[4 + axis];
    }
    return atom;
  }

  MoleculeLines lines_;
  Layout layout_;
  long found_ = -1;      // the ordinal of the atom found last; -1: none in this molecule
  long cursor_ = 0;      // the line where the next atom is looked for
  long atoms_ = kNoEnd;  // the atoms that the counts line gives
  bool v3000_ = false;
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
  const Layout layout = layoutOf(format);
  AtomLineFinder atomLines(bytes, layout);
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
