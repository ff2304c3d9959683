// What a channel's name denotes: one of the named devices, or a file by its full path.
//
// Examples (working directory anywhere):
//   deviceNamed("kybd:x")->name    == "KYBD"             deviceNamed("KYBD") == nullptr
//   parseFileName("test.dat")      .fullPath == "C:\TEST.DAT"
//   parseFileName("BENZENEDIOL")   .fullPath == "C:\BENZENED.IOL"  (a "." comes in)
//   parseFileName("BENZENEDIOL.dat")  RunError 64 (a second "." in one component)
//   parseFileName("D:TEST.dat")    RunError 68 (no drive D:)
//   parseFileName("SUB/.dat")      RunError 64 (no file name before the suffix)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/files/devices.h"
#include "services/text/text.h"

namespace sg {

// A name of five or more characters whose fifth is ":" and whose first four, a-z taken as
// A-Z, are a device's: that device's row; null for any other name. What follows the colon
// belongs to the device.
const Device* deviceNamed(std::string_view name);

// A full path has at most this many characters.
constexpr std::size_t kMaxFullPath = 129;

struct FileName {
  Text fullPath;               // "C:\SUB\TEST.DAT": upper-cased, shaped, at most 129
  std::string startDirectory;  // where the components start on this system
  std::string drive;           // the drive as given ("d:"), or empty
  std::vector<Text> given;     // each component as given ("SUB", "TEST.dat")
  std::vector<Text> shaped;    // each component shaped, in the case given
};

// Builds the full path of a name that is no device name. RunError 64 "Bad file name" for a
// rejected character, a second "." in one component, a path beyond 129 characters or a
// last component without a name part (SUB/, SUB/.dat, C:.dat); RunError 68 "Device
// unavailable" for a drive other than C: or a working directory that the system cannot
// report. `purpose` ("for reading") goes into the failure's text: "cannot open NAME
// for reading: ...".
FileName parseFileName(std::string_view name, std::string_view purpose = {});

// Where a name leads on this system.
struct HostPath {
  std::string path;    // what the system is asked for: "/home/ann/Molecules/benzene.dat"
  std::string shown;   // the same as the user would write it: relative when the name was
                       // ("Molecules/benzene.dat"), absolute otherwise
  bool found = false;  // the last component is an entry of its directory (or the null device)
};

// Each component matched against the entries of its directory (see platform.h), or the
// null device for NUL.
HostPath findOnDisk(const FileName& name);

// findOnDisk(name).path.
std::string hostPath(const FileName& name);

}  // namespace sg
