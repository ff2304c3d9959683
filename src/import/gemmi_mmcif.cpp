// PDBx/mmCIF files through gemmi's CIF parser (see gemmi_files.h).
#include <charconv>
#include <cmath>
#include <exception>
#include <gemmi/cif.hpp>
#include <gemmi/elem.hpp>
#include <gemmi/numb.hpp>
#include <map>
#include <utility>
#include <vector>

#include "import/elements.h"
#include "import/gemmi_common.h"
#include "import/gemmi_files.h"

namespace sg {

namespace {

namespace cif = gemmi::cif;
namespace pegtl = tao::pegtl;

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
  kBfactor,
  kOccupancy,
};

// A residue's sequence number, or none where the file gives none that is whole: only a
// selection looks at it, so it is never the file's fault.
int seqNumber(const std::string& text) {
  int value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  return status == std::errc{} && end == text.data() + text.size() ? value : kNoSeqNum;
}

// A number of the table for --select and --colour; `fallback` where it is missing or no
// number.
double numberOr(const cif::Table::Row& row, std::size_t column, double fallback) {
  if (!row.has2(column)) return fallback;
  const double value = cif::as_number(row[column]);
  return std::isnan(value) ? fallback : value;
}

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
      "_atom_site.", {"type_symbol", "Cartn_x", "Cartn_y", "Cartn_z", "?pdbx_PDB_model_num",
                      "?label_alt_id", "?auth_asym_id", "?label_asym_id", "?auth_comp_id",
                      "?label_comp_id", "?auth_seq_id", "?label_seq_id", "?pdbx_PDB_ins_code",
                      "?auth_atom_id", "?label_atom_id", "?B_iso_or_equiv", "?occupancy"});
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
      atom.id = static_cast<long>(i);
      atom.chain = cif::as_string(oneOf(row, kAuthAsym, kLabelAsym));
      atom.resName = cif::as_string(comp);
      atom.seqNum = seqNumber(cif::as_string(oneOf(row, kAuthSeq, kLabelSeq)));
      atom.insertion = row.has2(kInsCode) ? cif::as_char(row[kInsCode], ' ') : ' ';
      atom.atomName = cif::as_string(oneOf(row, kAuthAtom, kLabelAtom));
      atom.hasBfactor = row.has2(kBfactor);
      atom.bfactor = numberOr(row, kBfactor, 0);
      atom.occupancy = numberOr(row, kOccupancy, 1);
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
  return StructureText{title != nullptr ? cif::as_string(*title) : std::string(), {}};
}

}  // namespace sg
