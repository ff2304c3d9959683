// Writing NAME.dat: the whole file goes to a new temporary file beside it, which is
// renamed over NAME.dat only once every byte is written and flushed to the disk. A failed
// import, or a failed write, leaves any earlier NAME.dat as it was. The POSIX form is
// dat_file_posix.cpp, described here; the Windows form (dat_file_windows.cpp) differs where
// said at the end.
//
// Where NAME.dat goes is settled once, at the start (DatPlace): a handle on its directory,
// after any symbolic link at NAME.dat is followed, and its name there. The temporary file
// is made, NAME.dat looked at and the temporary renamed over it through that handle, so a
// directory or link swapped in meanwhile leads nowhere else. Only a regular file, or a
// name that nothing has, is replaced; a character device (the null device that NUL names)
// is written to as it stands; anything else is refused.
//
// The temporary file is ".NAME.dat.sphergen-import-XXXXXX", locked (flock) by the run that
// makes it for as long as the run lasts; the next run that writes NAME.dat removes each
// such file that no run holds: the leftovers of runs that were killed.
//
// On Windows the place is NAME.dat's path (the ordinary calls make and rename files by path, not
// through a directory), looked at again right before the rename. The temporary file is held open
// by its run without sharing its deletion, so the next run's DeleteFile removes only the
// leftovers; it is renamed over NAME.dat through its own handle. A new NAME.dat takes the
// directory's inherited permissions. NUL, CON and the other names of devices are written to as
// they stand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/input_file.h"

namespace sg {

// The keyword that begins each atom line of a data file; the converter finds an atom line
// by it.
inline constexpr std::string_view kAtomKeyword = "atomlocation(";

// A file that cannot be written: why, in the system's words.
struct WriteError {
  std::string why;
};

// Header lines are made safe first: printable ASCII only (others become '?'), and never
// the atom keyword, which would make the converter read the line as an atom.
std::string headerLine(const std::string& text);

// NAME.dat's directory, open for the whole run, and the name in it.
struct DatPlace {
  int directory = -1;  // POSIX: the directory's descriptor
  std::string path;    // Windows: NAME.dat's own path, every name of it looked at by it
  std::string name;    // "PEP.dat"; the link's target's name when NAME.dat was a link
  std::string shown;   // NAME.dat as the messages name it
  bool device = false;
  DatPlace() = default;
  DatPlace(const DatPlace&) = delete;
  DatPlace& operator=(const DatPlace&) = delete;
  DatPlace(DatPlace&& other) noexcept;
  DatPlace& operator=(DatPlace&& other) noexcept;
  ~DatPlace();
};

// Opens the place of `path` (shown as `shown`). A WriteError when its directory cannot be
// opened, when it is a symbolic link to nothing, or when it is a directory, a FIFO, a
// socket or a block device.
DatPlace openDatPlace(const std::string& path, const std::string& shown);

// An ImportError when NAME.dat, as it is now, is the file that the input was read from
// (by any name or link): the import would replace it.
void refuseTheInput(const DatPlace& place, const InputIdentity& input);

// One data file to write: its place and its pieces, written one after the other.
struct DatWrite {
  const DatPlace* place = nullptr;
  std::vector<std::string_view> pieces;
};

// Writes every file of `writes`: each to a new temporary file beside it first, so that a
// failure to write any of them (a full disk) leaves every one as it was; then, in the
// order given, each put in place of its file once that is checked again (its kind, and
// that it is not the input), or written to its device.
void replaceFiles(const std::vector<DatWrite>& writes, const InputIdentity& input);

// What became of a file that an earlier import wrote and this one writes no more.
struct Removal {
  bool removed = false;
  std::string failure;  // why a file that is ours is left, in the system's words
};

// Removes the file at `path` where it is one of this program's: a regular file (a link, or
// whatever it leads to, is left alone) whose first line starts with `start`, and not the
// input. The file is looked at through a handle on it, and its name removed only while the
// name still leads to that file. Nothing there, or a file that is not ours, is no failure.
Removal removeOwnFile(const std::string& path, std::string_view start, const InputIdentity& input);

}  // namespace sg
