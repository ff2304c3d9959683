// Which atoms of a structure file become atom lines: one model, one conformer of each
// atom, no virtual sites or dummy atoms, and hydrogens and waters unless the command line
// leaves them out. Every atom is
// kept or counted under the one reason that leaves it out, so that read = kept + left out.
//
//   rules {}              : the first model, the first alternate location of each atom
//   rules {.model = "2"}  : model 2 only
//   rules {.altloc = 'B'} : atoms without alternate locations, and those of location B
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "import/source_atom.h"

namespace sg {

enum class AltlocChoice { First, Letter, All };

struct SelectionRules {
  std::optional<std::string> model;  // nullopt: the first model of the file
  AltlocChoice altloc = AltlocChoice::First;
  char altlocLetter = '\0';  // for AltlocChoice::Letter
  bool hydrogens = true;
  bool water = true;
  // --select: whether an atom is one of the selection's; empty for every atom.
  std::function<bool(const SourceAtom&)> picked;
};

// Why an atom is not written, in the order in which they are tried.
enum class LeftOut { OtherModel, OtherAltloc, VirtualSite, Water, Hydrogen, NotSelected };
constexpr std::size_t kLeftOutReasons = 6;

enum class Verdict { Keep, Leave };

struct Selection {
  SelectionRules rules;
  std::optional<std::string> chosenModel;  // known from the first atom on
  std::vector<std::string> models;         // every model met, in order
  long long read = 0;
  long long kept = 0;
  std::array<long long, kLeftOutReasons> leftOut{};
  std::unordered_set<std::string> conformersSeen;
  // The residue kept at each place where alternate locations are met: a place that holds
  // two residues (microheterogeneity) keeps the one met first, as an atom its first
  // location.
  std::unordered_map<std::string, std::string> residueOfPlace;
};

// Counts the atom and says whether it is written.
Verdict decide(Selection& selection, const SourceAtom& atom);

// Whether an atom of this model is ever kept: readers skip the work on the others.
bool inChosenModel(const Selection& selection, const std::string& model);

// "188 other alternate locations, 2 hydrogens" or "" when nothing was left out.
std::string leftOutText(const Selection& selection);

// The models met: "1 model in the file", "20 models in the file: 1 to 20".
std::string modelsMetText(const Selection& selection);

// The model written and the models met, for the header: "2 (20 models in the file: 1 to 20)".
std::string modelText(const Selection& selection);

}  // namespace sg
