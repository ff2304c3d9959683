/*
 * Sorts the atoms of a structure file into kept and left out, one call of decide per atom. The
 * tests run in a fixed order and the first that fails gives the one reason counted. The chosen
 * model, the conformers met and the counts all live in Selection, so the atoms must come in the
 * file's order: what is met first wins. The text functions only read that state, and tell the
 * whole story once the last atom is in.
 */
#include "import/selection.h"

#include <algorithm>

namespace sg {

namespace {

void noteModel(Selection& selection, const std::string& model) {
  // Comparing with the last model first spares the search during a run of atoms of one model.
  if (selection.models.empty() || selection.models.back() != model) {
    if (std::find(selection.models.begin(), selection.models.end(), model) ==
        selection.models.end()) {
      selection.models.push_back(model);
    }
  }
  // Set once and then fixed. With rules.model "2", atoms of model "1" leave it empty until the
  // first atom of "2" comes.
  if (!selection.chosenModel) {
    if (!selection.rules.model || *selection.rules.model == model) selection.chosenModel = model;
  }
}

Verdict leave(Selection& selection, LeftOut why) {
  ++selection.leftOut[static_cast<std::size_t>(why)];
  return Verdict::Leave;
}

bool altlocKept(Selection& selection, const SourceAtom& atom) {
  if (atom.altloc == '\0') return true;
  switch (selection.rules.altloc) {
    case AltlocChoice::All:
      return true;
    case AltlocChoice::Letter:
      return atom.altloc == selection.rules.altlocLetter;
    case AltlocChoice::First:
      break;
  }
  // If a place holds SER first and THR later, each THR atom with an alternate location is refused
  // here, even one whose conformerKey is new; otherwise the two residues would mix.
  if (!atom.place.empty()) {
    const auto [kept, first] = selection.residueOfPlace.emplace(atom.place, atom.residueName);
    if (!first && kept->second != atom.residueName) return false;
  }
  // The first location met of each atom: the file's first conformer of it.
  return selection.conformersSeen.insert(atom.conformerKey).second;
}

std::string plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool inChosenModel(const Selection& selection, const std::string& model) {
  // Until a model is chosen and without a rule, the answer is yes, since the next atom's model
  // becomes the chosen one.
  if (selection.chosenModel) return *selection.chosenModel == model;
  return !selection.rules.model || *selection.rules.model == model;
}

Verdict decide(Selection& selection, const SourceAtom& atom) {
  ++selection.read;
  noteModel(selection, atom.model);
  if (!inChosenModel(selection, atom.model)) return leave(selection, LeftOut::OtherModel);
  if (!altlocKept(selection, atom)) return leave(selection, LeftOut::OtherAltloc);
  if (atom.virtualSite) return leave(selection, LeftOut::VirtualSite);
  // Comes before the hydrogen test, so a water's hydrogen counts as water when both are left out.
  if (atom.water && !selection.rules.water) return leave(selection, LeftOut::Water);
  if (atom.atomicNumber == 1 && !selection.rules.hydrogens) {
    return leave(selection, LeftOut::Hydrogen);
  }
  if (selection.rules.picked && !selection.rules.picked(atom)) {
    return leave(selection, LeftOut::NotSelected);
  }
  ++selection.kept;
  return Verdict::Keep;
}

std::string leftOutText(const Selection& selection) {
  // The rows stand in the order of LeftOut's enumerators, whose values index them.
  static constexpr std::array<std::array<const char*, 2>, kLeftOutReasons> kWords{{
      {"atom of other models", "atoms of other models"},
      {"other alternate location", "other alternate locations"},
      {"virtual site or dummy atom", "virtual sites and dummy atoms"},
      {"water atom (--no-water)", "water atoms (--no-water)"},
      {"hydrogen (--no-hydrogens)", "hydrogens (--no-hydrogens)"},
      {"atom not in --select", "atoms not in --select"},
  }};
  std::string text;
  for (std::size_t i = 0; i < kLeftOutReasons; ++i) {
    if (selection.leftOut[i] == 0) continue;
    if (!text.empty()) text += ", ";
    text += plural(selection.leftOut[i], kWords[i][0], kWords[i][1]);
  }
  return text;
}

std::string modelsMetText(const Selection& selection) {
  const std::size_t count = selection.models.size();
  std::string text = plural(static_cast<long long>(count), "model", "models") + " in the file";
  if (count > 1) text += ": " + selection.models.front() + " to " + selection.models.back();
  return text;
}

std::string modelText(const Selection& selection) {
  return (selection.chosenModel ? *selection.chosenModel : std::string("-")) + " (" +
         modelsMetText(selection) + ")";
}

}  // namespace sg
