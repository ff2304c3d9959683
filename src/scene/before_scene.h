// The steps that sphergen-scene takes before the scene when a user asks for a picture of
// something not yet converted:
//
//   sphergen-scene --render 4JSV.pdb   imports 4JSV.pdb into 4JSV.dat (sphergen-import),
//                                      converts it into 4JSV.inc (sphergen), then goes on
//                                      with the scene and the picture of 4JSV
//   sphergen-scene --render caffeine   converts CAFFEINE.dat first when CAFFEINE.inc is
//                                      missing or older than it
//
// Each step writes one line on standard output ("Wrote 4JSV.dat: ...", "Wrote 4JSV.inc
// from 4JSV.dat"). The programs are the ones beside sphergen-scene, or else on PATH.
#pragma once

#include <optional>
#include <string>

namespace sg {

// Whether NAME names a structure file rather than a base name: its last component has a
// suffix that is not one of sphergen's own (.dat, .inc, .pov, .png).
bool namesStructureFile(const std::string& name);

// Statuses of these steps, beside those of sphergen-scene.
constexpr int kExitImportFailed = 4;
constexpr int kExitProgramMissing = 127;

struct StepResult {
  std::string name;  // the base name the scene goes on with
  int failure = 0;   // non-zero: the status to end with, the reason already on stderr
};

// Imports the structure file FILE into NAME.dat in the working directory, NAME being
// FILE's name up to its first ".", in upper case.
StepResult importStructure(const std::string& file);

// Runs sphergen NAME when NAME.dat exists and NAME.inc does not, or is older; a failed
// conversion ends with the converter's own status, its report on standard error.
int convertIfStale(const std::string& name);

}  // namespace sg
