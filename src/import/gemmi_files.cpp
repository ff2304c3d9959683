#include "import/gemmi_files.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <gemmi/cif.hpp>
#include <gemmi/elem.hpp>
#include <gemmi/mmread.hpp>
#include <gemmi/model.hpp>
#include <gemmi/pdb.hpp>
#include <gemmi/version.hpp>
#include <map>
#include <utility>
#include <vector>

#include "import/elements.h"

namespace sg {

namespace {

namespace cif = gemmi::cif;
namespace pegtl = tao::pegtl;

int atomicNumberOf(gemmi::Element element) {
  return element == gemmi::El::X ? 0 : element.atomic_number();
}

// gemmi's messages "Problem in line 12: ..." and "SOURCE:12 in data_x: ..." as a line and
// the rest.
ImportError fromGemmi(const std::string& message, const std::string& source) {
  static constexpr std::string_view kProblem = "Problem in line ";
  long line = 0;
  std::size_t rest = 0;
  const auto number = [&](std::size_t at) {
    std::size_t end = at;
    while (end < message.size() && message[end] >= '0' && message[end] <= '9') ++end;
    if (end == at) return false;
    line = std::stol(message.substr(at, end - at));
    rest = end;
    return true;
  };
  if (message.rfind(kProblem, 0) == 0 && number(kProblem.size())) {
    if (message.compare(rest, 2, ": ") == 0) rest += 2;
    return ImportError{line, message.substr(rest)};
  }
  if (!source.empty() && message.rfind(source + ":", 0) == 0 && number(source.size() + 1)) {
    while (rest < message.size() && (message[rest] == ' ' || message[rest] == ':')) ++rest;
    return ImportError{line, message.substr(rest)};
  }
  if (!source.empty() && message.rfind(source + ": ", 0) == 0) {
    return ImportError{0, message.substr(source.size() + 2)};
  }
  return ImportError{0, message};
}

// Only the first line of a message: gemmi adds the offending record on a line of its own.
std::string firstLine(std::string text) {
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.erase(end);
  while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
  return text;
}

// ---- PDB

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
      if (reach >= 11) {
        if (ordinal > kLargestOrdinal) {
          throw ImportError{*lineNumber, "more atom records than the importer can number (" +
                                             std::to_string(kLargestOrdinal + 1) + ")"};
        }
        stampOrdinal(line, ordinal);
      }
      AtomRecord record;
      record.line = *lineNumber;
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

std::string conformerKey(const std::string& model, const std::string& chain,
                         const std::string& residue, const std::string& number,
                         const std::string& atom) {
  std::string key;
  key.reserve(model.size() + chain.size() + residue.size() + number.size() + atom.size() + 4);
  for (const std::string* part : {&model, &chain, &residue, &number, &atom}) {
    key += *part;
    key += '\x1f';
  }
  return key;
}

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
  return StructureText{structure.get_info("_struct.title")};
}

// ---- mmCIF

namespace {

// The document and, for each loop of _atom_site, the line on which each of its rows
// starts, by the loop's place: (block, item).
struct LinedDocument : cif::Document {
  std::map<std::pair<std::size_t, std::size_t>, std::vector<long>> rowLines;
  std::vector<long>* currentLines = nullptr;  // of the loop being read, if it is _atom_site
  bool loopChecked = false;
};

template <typename Rule>
struct LinedAction : cif::Action<Rule> {};

template <>
struct LinedAction<cif::rules::str_loop> {
  template <typename Input>
  static void apply(const Input& in, LinedDocument& out) {
    cif::Action<cif::rules::str_loop>::apply(in, out);
    out.currentLines = nullptr;
    out.loopChecked = false;
  }
};

template <>
struct LinedAction<cif::rules::loop_value> {
  template <typename Input>
  static void apply(const Input& in, LinedDocument& out) {
    cif::Action<cif::rules::loop_value>::apply(in, out);
    const cif::Loop& loop = out.items_->back().loop;
    if (!out.loopChecked) {
      out.loopChecked = true;
      static constexpr std::string_view kAtomSite = "_atom_site.";
      const std::string& tag = loop.tags.front();
      const bool atomSite = tag.size() > kAtomSite.size() &&
                            gemmi::iequal(tag.substr(0, kAtomSite.size()), std::string(kAtomSite));
      if (atomSite && !out.blocks.empty() && out.items_ == &out.blocks.back().items) {
        out.currentLines = &out.rowLines[{out.blocks.size() - 1, out.items_->size() - 1}];
      }
    }
    if (out.currentLines != nullptr && (loop.values.size() - 1) % loop.tags.size() == 0) {
      out.currentLines->push_back(static_cast<long>(in.iterator().line));
    }
  }
};

enum Column : std::size_t {
  kSymbol,
  kX,
  kY,
  kZ,
  kModel,
  kAltId,
  kAuthAsym,
  kLabelAsym,
  kAuthComp,
  kLabelComp,
  kAuthSeq,
  kLabelSeq,
  kInsCode,
  kAuthAtom,
  kLabelAtom,
};

const std::string& oneOf(const cif::Table::Row& row, std::size_t first, std::size_t second) {
  return row.one_of(first, second);
}

}  // namespace

StructureText readMmcif(const std::string& bytes, const AtomVisit& visit) {
  LinedDocument document;
  const std::string source = "mmCIF";
  document.source = source;
  try {
    pegtl::memory_input<> in(bytes.data(), bytes.size(), source);
    pegtl::parse<cif::rules::file, LinedAction, cif::Errors>(in, document);
    cif::check_for_missing_values(document);
    cif::check_for_duplicates(document);
  } catch (const pegtl::parse_error& error) {
    const long line =
        error.positions().empty() ? 0 : static_cast<long>(error.positions().front().line);
    // A loop's count of values is checked where the loop ends, and reported where it
    // starts; in a file cut short the row that lacks values is the last one read.
    if (document.currentLines != nullptr && !document.currentLines->empty() &&
        error.message() == "Wrong number of values in the loop") {
      throw ImportError{document.currentLines->back(),
                        "the atoms' row is cut short: the loop of _atom_site that starts on "
                        "line " +
                            std::to_string(line) + " lacks values at its end"};
    }
    throw ImportError{line, "not a CIF file gemmi can read: " + std::string(error.message())};
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& error) {
    throw fromGemmi(error.what(), source);
  }

  // The first block that holds atom sites; a file of several such blocks is one that
  // gemmi too refuses to take as one structure.
  std::size_t blockIndex = document.blocks.size();
  for (std::size_t i = 0; i < document.blocks.size(); ++i) {
    if (document.blocks[i].has_tag("_atom_site.Cartn_x")) {
      blockIndex = i;
      break;
    }
  }
  if (blockIndex == document.blocks.size()) {
    for (const cif::Block& block : document.blocks) {
      if (block.has_tag("_atom_site_fract_x")) {
        throw ImportError{0,
                          "a small-molecule CIF (fractional coordinates, no "
                          "_atom_site.Cartn_x): give --format cif to read it with Open Babel"};
      }
    }
    throw ImportError{0, "no atoms: the file has no _atom_site.Cartn_x"};
  }
  cif::Block& block = document.blocks[blockIndex];
  cif::Table table = block.find(
      "_atom_site.",
      {"type_symbol", "Cartn_x", "Cartn_y", "Cartn_z", "?pdbx_PDB_model_num", "?label_alt_id",
       "?auth_asym_id", "?label_asym_id", "?auth_comp_id", "?label_comp_id", "?auth_seq_id",
       "?label_seq_id", "?pdbx_PDB_ins_code", "?auth_atom_id", "?label_atom_id"});
  if (!table.ok()) {
    throw ImportError{0,
                      "the atoms' table _atom_site lacks one of type_symbol, Cartn_x, Cartn_y "
                      "and Cartn_z"};
  }
  const std::vector<long>* lines = nullptr;
  long pairLine = 0;
  if (table.loop_item != nullptr) {
    const std::size_t item = static_cast<std::size_t>(table.loop_item - block.items.data());
    const auto found = document.rowLines.find({blockIndex, item});
    if (found != document.rowLines.end()) lines = &found->second;
  } else if (const cif::Item* item = block.find_pair_item("_atom_site.Cartn_x")) {
    pairLine = item->line_number;
  }

  SourceAtom atom;
  std::string lastModel;
  const std::size_t rows = table.length();
  for (std::size_t i = 0; i < rows; ++i) {
    const cif::Table::Row row = table[static_cast<int>(i)];
    atom.line = lines != nullptr && i < lines->size() ? (*lines)[i] : pairLine;
    atom.model = row.has2(kModel) ? cif::as_string(row[kModel]) : std::string("1");
    if (atom.model != lastModel) {
      lastModel = atom.model;
      atom.ordinal = 0;
    }
    ++atom.ordinal;
    // gemmi throws where a value is not of its kind (an alternate location of two
    // characters); that is the row's fault, told with its line.
    try {
      const std::string& symbol = row[kSymbol];
      if (cif::is_null(symbol)) {
        // No element ('?' or '.'): told from the atom's name, as in a PDB file without
        // element columns.
        atom.elementText = cif::as_string(oneOf(row, kAuthAtom, kLabelAtom));
        const NamedElement told = elementFromName(
            atom.elementText, cif::as_string(oneOf(row, kAuthComp, kLabelComp)), false);
        atom.atomicNumber = told.atomicNumber;
        atom.virtualSite = told.virtualSite;
      } else {
        atom.elementText = cif::as_string(symbol);
        atom.atomicNumber = atomicNumberOf(gemmi::Element(atom.elementText));
        atom.virtualSite =
            atom.atomicNumber == 0 && elementFromSymbol(atom.elementText).virtualSite;
      }
      for (auto [column, text] : {std::pair{kX, &atom.x}, {kY, &atom.y}, {kZ, &atom.z}}) {
        // '?' and '.' stay as they are, for the message that they are no number.
        const std::string& raw = row[column];
        *text = cif::is_null(raw) ? raw : cif::as_string(raw);
      }
      if (row.has(kAltId) && cif::as_string(row[kAltId]).size() > 1) {
        throw ImportError{atom.line, "the atom's alternate location '" +
                                         cif::as_string(row[kAltId]) + "' is not one character"};
      }
      atom.altloc = row.has(kAltId) ? cif::as_char(row[kAltId], '\0') : '\0';
      const std::string& comp = oneOf(row, kAuthComp, kLabelComp);
      atom.water = isWaterName(cif::as_string(comp));
      if (atom.altloc == '\0') {
        atom.conformerKey.clear();
        atom.place.clear();
      } else {
        const std::string chain = cif::as_string(oneOf(row, kAuthAsym, kLabelAsym));
        const std::string number = cif::as_string(oneOf(row, kAuthSeq, kLabelSeq)) + "\x1f" +
                                   (row.has(kInsCode) ? cif::as_string(row[kInsCode]) : "");
        atom.residueName = cif::as_string(comp);
        atom.conformerKey = conformerKey(atom.model, chain, atom.residueName, number,
                                         cif::as_string(oneOf(row, kAuthAtom, kLabelAtom)));
        atom.place = conformerKey(atom.model, chain, "", number, "");
      }
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      throw ImportError{atom.line, "gemmi cannot read the atom's row: " + firstLine(error.what())};
    }
    visit(atom);
  }
  const std::string* title = block.find_value("_struct.title");
  return StructureText{title != nullptr ? cif::as_string(*title) : std::string()};
}

// Asked of gemmi itself (gemmi::Residue::is_water); files repeat a residue name row after
// row, so the last answer is kept.
bool isWaterName(const std::string& residueName) {
  static std::string lastName;
  static bool lastAnswer = false;
  if (residueName != lastName) {
    gemmi::Residue residue{gemmi::ResidueId{}};
    residue.name = residueName;
    lastName = residueName;
    lastAnswer = residue.is_water();
  }
  return lastAnswer;
}

GemmiFormat gemmiFormatOf(const std::string& name) {
  switch (gemmi::coor_format_from_ext(name)) {
    case gemmi::CoorFormat::Pdb:
      return GemmiFormat::Pdb;
    case gemmi::CoorFormat::Mmcif:
      return GemmiFormat::Mmcif;
    default:
      return GemmiFormat::Other;
  }
}

std::string gemmiVersion() { return GEMMI_VERSION; }

}  // namespace sg
