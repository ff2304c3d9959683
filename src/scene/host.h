// What sphergen-scene asks of the operating system beyond the channels: which file a path
// reaches and when it last changed, whether standard error is a terminal, and running
// POV-Ray.
#pragma once

#include <cstddef>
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
  bool device = false;                   // a character device (the null device), not a file
  bool regularFile = false;              // a file of a file system's own (no device, FIFO, ...)
};

// nullopt when the path reaches no file (also a dangling link).
std::optional<FileStatus> fileStatus(const std::string& path);

bool standardErrorIsTerminal();

// What lies at a path that is about to be replaced, and the bytes of a plain file there.
enum class FoundFile : std::uint8_t {
  None,        // nothing (a dangling symbolic link included)
  Plain,       // a plain file of at most the limit's bytes, read whole
  Other,       // a FIFO, a device, a directory, a socket: not read, so never waited on
  Large,       // a plain file of more bytes than the limit, not read
  Unreadable,  // something that cannot be opened or read
};

struct FileBytes {
  FoundFile found = FoundFile::None;
  std::string bytes;  // for FoundFile::Plain
};

// The file that `path` leads to, every symbolic link followed, read when it is a plain file
// of at most `limit` bytes.
FileBytes readPlainFile(const std::string& path, std::size_t limit);

// The program's arguments after its name: argv as it is on a POSIX system; on Windows the
// process's command line taken apart as the C library does, in UTF-8, so that names beyond
// the ANSI code page are kept.
std::vector<std::string> programArguments(int argc, const char* const* argv);

// The full path of `program` in the directories of PATH, or empty. On Windows the
// suffixes of PATHEXT (.EXE, ...) are tried too.
std::string findOnPath(const std::string& program);

// The system's null device, as a name to open: the standard input of the programs run.
#ifdef _WIN32
inline constexpr const char* kNullDevice = "NUL";
#else
inline constexpr const char* kNullDevice = "/dev/null";
#endif

// The full path of `program` in the folder of this program's own file (".exe" added on
// Windows), when it is there and can be run; empty otherwise.
std::string programBeside(const std::string& program);

// POV-Ray as this system has it: the program, and the arguments that name the scene and
// the picture, with "{}" where the scene's file name goes and "{png}" where the picture's
// does. The picture's size and quality options follow them. Where POV-Ray can take them
// so, the scene comes on its standard input and the picture on its standard output, so
// that no name of the user's is on its command line (`streams`); POV-Ray's Windows program
// renders the named scene to the named picture and ends ("/EXIT", "/RENDER", "{}",
// "+O{png}").
struct Renderer {
  std::string program;
  std::vector<std::string> sceneArgs;
  bool streams = false;
};

// Where POV-Ray is: on Windows, pvengine64.exe where its installer puts it (the
// Program Files folders, POV-Ray3.8 or v3.7in) or a povray on PATH; elsewhere a povray
// on PATH. None: `missing` says where it was looked for.
std::optional<Renderer> findRenderer(std::string* missing);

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
