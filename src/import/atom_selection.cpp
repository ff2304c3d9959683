#include "import/atom_selection.h"

#include <exception>
// gemmi's selections print numbers through stb_sprintf, which its Debian package leaves out
// (without the header that Debian's stb package has): they print with the C library's
// snprintf instead, which gemmi builds on where asked to. Only a selection's text is
// printed so, never a value of the data file.
#define USE_STD_SNPRINTF 1
#include <gemmi/model.hpp>
#include <gemmi/select.hpp>
#include <memory>

namespace sg {

namespace {

// gemmi's objects of one atom, filled again for each atom that is matched.
struct Hierarchy {
  gemmi::Model model{""};
  gemmi::Chain chain{""};
  gemmi::Residue residue;
  gemmi::Atom atom;
};

}  // namespace

std::string selectionFault(const std::string& text) {
  try {
    const gemmi::Selection selection(text);
  } catch (const std::exception& error) {
    return error.what();
  }
  return {};
}

std::optional<std::string> selectionModel(const std::string& text) {
  const gemmi::Selection selection(text);
  if (selection.mdl == 0) return std::nullopt;
  return std::to_string(selection.mdl);
}

AtomFilter selectionFilter(const std::string& text) {
  auto selection = std::make_shared<const gemmi::Selection>(text);
  auto objects = std::make_shared<Hierarchy>();
  return [selection, objects](const SourceAtom& source) {
    Hierarchy& h = *objects;
    h.model.name = source.model;
    h.chain.name = source.chain;
    h.residue.name = source.resName;
    h.residue.seqid.num = source.seqNum == kNoSeqNum ? gemmi::SeqId::OptionalNum()
                                                     : gemmi::SeqId::OptionalNum(source.seqNum);
    h.residue.seqid.icode = source.insertion;
    h.residue.entity_type = static_cast<gemmi::EntityType>(source.entityType);
    h.atom.name = source.atomName;
    h.atom.element = gemmi::Element(source.atomicNumber);
    h.atom.altloc = source.altloc;
    h.atom.b_iso = static_cast<float>(source.bfactor);
    h.atom.occ = static_cast<float>(source.occupancy);
    const gemmi::Selection& s = *selection;
    return s.matches(h.model) && s.matches(h.chain) && s.matches(h.residue) && s.matches(h.atom);
  };
}

}  // namespace sg
