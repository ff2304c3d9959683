// What sphergen-scene asks of the operating system beyond the channels: which file a path
// reaches and when it last changed, whether standard error is a terminal, and running
// POV-Ray.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "services/files/os.h"

namespace sg {

// A file as the system knows it, after following symbolic links: two paths with the same
// identity reach the same file, whether by a link of either kind or by name.
struct FileStatus {
  FileIdentity identity;
  std::int64_t modifiedNanoseconds = 0;  // since the epoch
};

// nullopt when the path reaches no file (also a dangling link).
std::optional<FileStatus> fileStatus(const std::string& path);

bool standardErrorIsTerminal();

// The full path of `program` in the directories of PATH, or empty.
std::string findOnPath(const std::string& program);

struct ProgramRun {
  bool started = false;  // false: it could not be run (`output` says why)
  int status = -1;       // its exit status, or 128 + the signal that ended it
  std::string output;    // its standard error, when not shown
  std::string result;    // its standard output
};

// Runs `program` with `args` in `directory`, standard input from the file `input`, and
// collects its standard output in `result`. With `show`, its standard error goes to this
// program's; otherwise it is collected in `output`.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& directory, const std::string& input, bool show);

}  // namespace sg
