// PDB files through gemmi's reader (see gemmi_files.h).
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <gemmi/model.hpp>
#include <gemmi/pdb.hpp>
#include <vector>

#include "import/elements.h"
#include "import/gemmi_common.h"
#include "import/gemmi_files.h"

namespace sg {

namespace {

// The largest ordinal that gemmi's hybrid-36 serial field can carry: five base-36 digits
// from "A0000" (10 * 36^4 = 16796160, which gemmi reads as 100000) to "ZZZZZ" (36^5 - 1).
constexpr long kLargestOrdinal = 60466175L - 16796160L + 100000L;

// Writes `ordinal` into columns 7 to 11 so that gemmi's read_serial gives it back: five
// decimal digits below 100000, hybrid-36 above.
void stampOrdinal(char* line, long ordinal) {
  const bool decimal = ordinal < 100000;
  const long base = decimal ? 10 : 36;
  long value = decimal ? ordinal : ordinal - 100000 + 16796160;
  for (int column = 10; column >= 6; --column) {
    const long digit = value % base;
    line[column] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
    value /= base;
  }
}

// What the importer keeps of an atom record beside gemmi's reading of it: its line, the
// name's four columns (whose alignment tells a one-letter element), and the element field
// where columns 77 to 80 hold an element and a charge.
// Columns 31 to 54 of an atom record: x, y and z, eight columns each.
constexpr std::size_t kFirstCoordinateColumn = 30;  // from 0
constexpr std::size_t kCoordinateWidth = 8;
using CoordinateColumns = std::array<char, 3 * kCoordinateWidth>;

struct AtomRecord {
  long line = 0;
  long serial = 0;  // the record's own serial number, by which CONECT records name it
  CoordinateColumns coordinates{};  // as the file writes them
  std::array<char, 4> name{};
  std::array<char, 2> element{};
  bool elementGiven = false;
};

bool isBlank(char c) { return c == ' ' || c == '\0'; }

// Columns 79 and 80 as a charge: blank, or a digit and a sign either way round ("2+",
// "-1"), or a digit alone.
bool isCharge(char first, char second) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto sign = [](char c) { return c == '+' || c == '-'; };
  if (isBlank(first) && isBlank(second)) return true;
  if (digit(first)) return sign(second) || isBlank(second);
  if (digit(second)) return sign(first) || isBlank(first);
  return false;
}

// The stream gemmi's PDB reader reads from: the file's bytes, counting lines and
// numbering the atom records. Old files and some programs' files fill columns 73 to 80
// with the entry's ID code or a segment name and a sequence number ("1HPV 186"): where
// columns 77 to 80 are not an element and a charge, they are blanked, so that gemmi reads
// no charge from them and the element is told from the atom's name.
struct NumberingStream {
  gemmi::MemoryStream inner;
  std::vector<AtomRecord>* atoms;
  long* lineNumber;
  bool* atEnd;

  char* gets(char* line, int size) {
    char* got = inner.gets(line, size);
    if (got == nullptr) {
      *atEnd = true;
      return nullptr;
    }
    ++*lineNumber;
    if (gemmi::pdb_impl::is_record_type(line, "ATOM") ||
        gemmi::pdb_impl::is_record_type(line, "HETATM")) {
      // A record too short to reach column 11 is refused by gemmi as too short; it keeps
      // its bytes so that the message shows them.
      const std::size_t reach = std::strcspn(line, "\r\n");
      const long ordinal = static_cast<long>(atoms->size());
      AtomRecord record;
      record.line = *lineNumber;
      if (reach >= 11) {
        if (ordinal > kLargestOrdinal) {
          throw ImportError{*lineNumber, "more atom records than the importer can number (" +
                                             std::to_string(kLargestOrdinal + 1) + ")"};
        }
        record.serial = gemmi::pdb_impl::read_serial(line + 6);
        stampOrdinal(line, ordinal);
      }
      for (std::size_t i = 0; i < 4; ++i) record.name[i] = 12 + i < reach ? line[12 + i] : ' ';
      if (reach > 76) {
        const auto column = [&](std::size_t at) { return at < reach ? line[at] : ' '; };
        record.element = {column(76), column(77)};
        const std::string_view field(record.element.data(), 2);
        const bool blankField = isBlank(field[0]) && isBlank(field[1]);
        // gemmi's own look-up first: nearly every record gives a plain element.
        const char symbol[3] = {field[0], field[1], '\0'};
        const bool elementField = blankField || gemmi::find_element(symbol) != gemmi::El::X ||
                                  elementFromSymbol(field).virtualSite;
        if (elementField && isCharge(column(78), column(79))) {
          record.elementGiven = !blankField;
        } else {
          for (std::size_t at = 76; at < reach && at < 80; ++at) line[at] = ' ';
        }
      }
      // A record that ends before column 54 is one that gemmi refuses as too short.
      record.coordinates.fill(' ');
      for (std::size_t at = kFirstCoordinateColumn;
           at < reach && at - kFirstCoordinateColumn < record.coordinates.size(); ++at) {
        record.coordinates[at - kFirstCoordinateColumn] = line[at];
      }
      atoms->push_back(record);
    } else if (gemmi::pdb_impl::is_record_type(line, "SSBOND") ||
               gemmi::pdb_impl::is_record_type(line, "LINK")) {
      padConnection(line, size);
    }
    return got;
  }

  // gemmi keeps an SSBOND or LINK record as a string and, when it is longer than 73
  // characters (its line end counted), reads columns 73 to 80 (distance, link name)
  // without checking that the string reaches them: a record of 74 to 79 columns is read
  // past its end. Such a record is filled with blanks to 80 columns, which a PDB record's
  // fixed columns read as empty, before its line end.
  static void padConnection(char* line, int size) {
    constexpr std::size_t kColumns = 80;
    constexpr std::size_t kLongestUnread = 73;
    const std::size_t length = std::strlen(line);
    const std::size_t reach = std::strcspn(line, "\r\n");
    const std::size_t end = length - reach;  // the line end's characters, 0 to 2
    if (length <= kLongestUnread || reach >= kColumns ||
        kColumns + end + 1 > static_cast<std::size_t>(size)) {
      return;
    }
    std::memmove(line + kColumns, line + reach, end + 1);
    std::memset(line + reach, ' ', kColumns - reach);
  }
  int getc() { return inner.getc(); }
};

// One coordinate's eight columns without the blanks around them: the text that the
// importer takes for the value, so that a field that is no number (gemmi reads "abc" and
// a blank field as 0, "1,500" as 1) is refused rather than read.
std::string coordinateText(const CoordinateColumns& columns, std::size_t axis) {
  std::string_view field(columns.data() + axis * kCoordinateWidth, kCoordinateWidth);
  const std::size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  field = field.substr(first, field.find_last_not_of(' ') + 1 - first);
  return std::string(field);
}

struct PlacedAtom {
  const gemmi::Model* model;
  const gemmi::Chain* chain;
  const gemmi::Residue* residue;
  const gemmi::Atom* atom;
};

}  // namespace

StructureText readPdb(const std::string& bytes, const AtomVisit& visit) {
  std::vector<AtomRecord> records;
  long lineNumber = 0;
  bool atEnd = false;
  gemmi::Structure structure;
  try {
    structure = gemmi::pdb_impl::read_pdb_from_stream(
        NumberingStream{gemmi::MemoryStream(bytes.data(), bytes.size()), &records, &lineNumber,
                        &atEnd},
        "PDB", gemmi::PdbReadOptions());
  } catch (const ImportError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    ImportError failure = fromGemmi(error.what(), "PDB");
    failure.why = firstLine(failure.why);
    // gemmi ends some messages with the name it was given for the file.
    static constexpr std::string_view kSourceName = ": PDB";
    if (failure.why.size() > kSourceName.size() &&
        failure.why.compare(failure.why.size() - kSourceName.size(), kSourceName.size(),
                            kSourceName) == 0) {
      failure.why.erase(failure.why.size() - kSourceName.size());
    }
    // gemmi names the line of some faults only: the others are found on the line it was
    // reading.
    if (failure.line == 0 && !atEnd) failure.line = lineNumber;
    throw failure;
  }
  std::vector<PlacedAtom> atoms;
  atoms.reserve(records.size());
  for (const gemmi::Model& model : structure.models) {
    for (const gemmi::Chain& chain : model.chains) {
      for (const gemmi::Residue& residue : chain.residues) {
        for (const gemmi::Atom& atom : residue.atoms)
          atoms.push_back({&model, &chain, &residue, &atom});
      }
    }
  }
  // Back to the file's order.
  std::sort(atoms.begin(), atoms.end(), [](const PlacedAtom& a, const PlacedAtom& b) {
    return a.atom->serial < b.atom->serial;
  });
  SourceAtom source;
  std::string lastModel;
  for (const PlacedAtom& placed : atoms) {
    const gemmi::Atom& atom = *placed.atom;
    const long ordinal = atom.serial;
    if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= records.size()) {
      throw ImportError{0, "gemmi gave an atom that the file's records do not hold"};
    }
    const AtomRecord& record = records[static_cast<std::size_t>(ordinal)];
    source.line = record.line;
    if (placed.model->name != lastModel) {
      lastModel = placed.model->name;
      source.ordinal = 0;
    }
    ++source.ordinal;
    NamedElement told{atomicNumberOf(atom.element), false};
    if (!record.elementGiven) {
      told = elementFromName(std::string_view(record.name.data(), 4), placed.residue->name,
                             record.name[0] == ' ');
    } else if (told.atomicNumber == 0) {
      told = elementFromSymbol(std::string_view(record.element.data(), 2));
    }
    source.atomicNumber = told.atomicNumber;
    source.virtualSite = told.virtualSite;
    source.elementText = atom.name;
    source.x = coordinateText(record.coordinates, 0);
    source.y = coordinateText(record.coordinates, 1);
    source.z = coordinateText(record.coordinates, 2);
    source.model = placed.model->name;
    source.altloc = atom.altloc;
    source.water = placed.residue->is_water();
    source.id = record.serial;
    source.chain = placed.chain->name;
    source.resName = placed.residue->name;
    source.seqNum =
        placed.residue->seqid.num.has_value() ? placed.residue->seqid.num.value : kNoSeqNum;
    source.insertion = placed.residue->seqid.icode;
    source.atomName = atom.name;
    source.entityType = static_cast<int>(placed.residue->entity_type);
    source.hasBfactor = true;
    source.bfactor = atom.b_iso;
    source.occupancy = atom.occ;
    if (atom.altloc == '\0') {
      source.conformerKey.clear();
      source.place.clear();
    } else {
      const std::string number = placed.residue->seqid.str() + placed.residue->segment;
      source.conformerKey = conformerKey(placed.model->name, placed.chain->name,
                                         placed.residue->name, number, atom.name);
      source.place = conformerKey(placed.model->name, placed.chain->name, "", number, "");
      source.residueName = placed.residue->name;
    }
    visit(source);
  }
  return StructureText{structure.get_info("_struct.title"), {}};
}

}  // namespace sg
