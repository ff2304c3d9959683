// The steps that sphergen-scene takes before the scene when a user asks for a picture of
// something not yet converted:
//
//   sphergen-scene --render 4JSV.pdb   imports 4JSV.pdb into 4JSV.dat (sphergen-import),
//                                      converts it into 4JSV.inc (sphergen), then goes on
//                                      with the scene and the picture of 4JSV
//   sphergen-scene --render AF-P69905-F1-model_v4.pdb
//                                      the same with the short name that sphergen-import
//                                      makes (AF-P6990.dat, .inc), and the scene and the
//                                      picture AF-P69905-F1-model_v4.pov and .png
//   sphergen-scene --render caffeine   converts CAFFEINE.dat first when CAFFEINE.inc is
//                                      missing or older than it
//
// Each step writes one line on standard output ("Wrote 4JSV.dat: ...", "Wrote 4JSV.inc
// from 4JSV.dat"). The programs are the ones beside sphergen-scene, or else on PATH.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

// Whether NAME names a structure file rather than a base name: its last component has a
// suffix that is not one of sphergen's own (.dat, .inc, .pov, .png).
bool namesStructureFile(const std::string& name);

struct StepResult {
  std::string name;  // the base name the scene goes on with
  int failure = 0;   // non-zero: the status to end with, the reason already on stderr
  // The scene's file where it is not NAME.pov: FILE's name with .pov in place of its
  // suffix (x.cif.gz: x.pov), for a NAME that sphergen-import made short.
  std::string sceneFile;
};

// Imports the structure file FILE into a data file in the working directory, with the
// name that sphergen-import chooses and names on standard output ("Wrote NAME.dat: ..."):
// FILE's name up to its first ".", in upper case, or a short name made from it.
// `options` go before FILE ("--style=sticks"); a bad one of them is a bad command line.
StepResult runImporter(const std::string& file, const std::vector<std::string>& options = {});

// The base name of the data file that sphergen-import's standard output names: "4JSV" for
// "Wrote 4JSV.dat: 491 atoms ..."; empty when no line names one.
std::string importedName(std::string_view output);

// FILE's name without its directory, its ".gz" and its suffix:
//   "data/AF-P69905-F1-model_v4.pdb" -> "AF-P69905-F1-model_v4", "x.y.cif.gz" -> "x.y"
std::string structureStem(const std::string& file);

// Runs sphergen NAME when NAME.dat exists and NAME.inc does not, or is older; a failed
// conversion ends with the converter's own status, its report on standard error, and the
// warnings of a good one go to standard error as it wrote them.
int convertIfStale(const std::string& name);

}  // namespace sg
