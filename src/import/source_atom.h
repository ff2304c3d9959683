// One atom as a structure file's reader hands it on, before the importer chooses what to
// keep: its element, its coordinates as decimal text, and what tells its model, its
// alternate location and its residue apart.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace sg {

// A residue without a sequence number (formats without residues).
constexpr int kNoSeqNum = -2147483647 - 1;

struct SourceAtom {
  int atomicNumber = 0;     // 1 to 118 (deuterium 1); 0 for a virtual site or an untold element
  std::string elementText;  // the element as the file gives it, for a message
  std::string x, y, z;      // in angstrom, as decimal text
  long line = 0;            // the file's line of the atom; 0 when the reader gives none
  long ordinal = 0;         // the atom's place in its model, from 1 (for messages)
  std::string model;        // the model's name: "1", "2", ... for a file of one kind
  char altloc = '\0';       // the alternate location's letter, '\0' for none
  // The same for every alternate location of one atom, different for different atoms of
  // a model: its chain, residue and name.
  std::string conformerKey;
  // With an alternate location: the atom's residue's place (its model, chain and number)
  // and the residue's name, which tell two residues at one place apart.
  std::string place;
  std::string residueName;
  bool virtualSite = false;  // a massless site of a water model, a lone pair, a dummy atom
  bool water = false;        // part of a water molecule
  // What --select, --colour and the bonds look at: the reader's number for the atom, by
  // which its bonds name it (a PDB record's serial number, which CONECT records give; a
  // number unique in the file for the other readers), and the atom's chain, residue and
  // name as gemmi's selections name them. Formats without residues leave them empty.
  long id = 0;
  std::string chain;
  std::string resName;
  int seqNum = kNoSeqNum;
  char insertion = ' ';
  std::string atomName;
  int entityType = 0;  // gemmi's EntityType of the residue where its reader tells it; 0 unknown
  bool hasBfactor = false;  // the format gives B-factors
  double bfactor = 0;
  double occupancy = 1;
};

// A bond that the file gives (or that its reader's library perceives): the two atoms' ids.
using SourceBond = std::pair<long, long>;

// A reader calls this once per atom, in the file's order.
using AtomVisit = std::function<void(const SourceAtom&)>;

// A structure file that cannot be imported: `line` is 0 when the failure has no one line.
struct ImportError {
  long line = 0;
  std::string why;
};

}  // namespace sg
