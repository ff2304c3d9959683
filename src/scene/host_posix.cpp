/*
 * Answers questions about files, arguments and the terminal with POSIX calls, and runs another
 * program with its standard streams redirected. A file to be read is opened first and examined
 * through its descriptor, so its kind, size and bytes belong to the same file even if the name is
 * replaced meanwhile. findRenderer searches PATH through findOnPath and returns arguments that
 * make the renderer use standard input and output, which runProgram connects to a file and a pipe.
 */
#include "scene/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace sg {

std::optional<FileStatus> fileStatus(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // Device and inode number together name one file on the running system. The two parts of the
  // time join into one count: 2 s and 5 ns give 2000000005.
  return FileStatus{
      {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
      S_ISCHR(info.st_mode),
      S_ISREG(info.st_mode)};
}

FileBytes readPlainFile(const std::string& path, std::size_t limit) {
  // Opened without waiting: a FIFO that no program writes would otherwise hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR means that a part of the path before its last name is no directory, so nothing can
    // lie there. ENXIO comes for a socket, which open cannot open.
    if (errno == ENOENT || errno == ENOTDIR) return {FoundFile::None, {}};
    return {errno == ENXIO ? FoundFile::Other : FoundFile::Unreadable, {}};
  }
  FileBytes result{FoundFile::Unreadable, {}};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.found = FoundFile::Unreadable;
  } else if (!S_ISREG(info.st_mode)) {
    result.found = FoundFile::Other;
  } else if (static_cast<std::uint64_t>(info.st_size) > limit) {
    result.found = FoundFile::Large;
  } else {
    char block[8192];
    for (;;) {
      const ssize_t got = ::read(fd, block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      // A failed read leaves `found` at Unreadable while the bytes read so far stay in the result,
      // so `bytes` counts only with Plain.
      if (got < 0) break;
      if (got == 0) {
        result.found = FoundFile::Plain;
        break;
      }
      result.bytes.append(block, static_cast<std::size_t>(got));
      // A file that grew past the limit since it was looked at.
      if (result.bytes.size() > limit) {
        result = {FoundFile::Large, {}};
        break;
      }
    }
  }
  ::close(fd);
  return result;
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::string programBeside(const std::string& program) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path beside = self.parent_path() / program;
  return ::access(beside.c_str(), X_OK) == 0 ? beside.string() : std::string();
}

std::vector<std::string> programArguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string findOnPath(const std::string& program) {
  const char* const path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = dirs.find(':', start);
    const std::string dir =
        dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty entry stands for the current directory: "/usr/bin::/bin" tries /usr/bin, then .,
    // then /bin.
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    struct stat info {};
    // Directories can carry execute permission too, so access alone would accept a folder of that
    // name.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

std::optional<Renderer> findRenderer(std::string* missing) {
  std::string povray = findOnPath("povray");
  if (povray.empty()) {
    *missing = "povray is not on PATH (Debian's package povray)";
    return std::nullopt;
  }
  return Renderer{std::move(povray), {"+I/dev/stdin", "+O-"}, true};
}

namespace {

// Everything that can be read from `descriptor` until its end.
void readAll(int descriptor, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return;
    }
  }
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& directory, const std::string& input, bool show) {
  ProgramRun run;
  // Standard error, when it is collected, goes to a file without a name: read after the
  // program ends, it cannot hold up its standard output's pipe.
  int pipeEnds[2] = {-1, -1};
  const int source = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  std::FILE* errors = show ? nullptr : std::tmpfile();
  if (source < 0 || (!show && errors == nullptr) || ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    run.output = input + ": " + std::strerror(errno);
    if (source >= 0) ::close(source);
    if (errors != nullptr) std::fclose(errors);
    return run;
  }
  // Built before the fork, since allocating memory is not async-signal-safe. The pointers refer to
  // `program` and `args`, and execv needs the null at the end.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls until exec.
    ::dup2(source, STDIN_FILENO);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    // dup2 leaves close-on-exec off on the copy, so the redirected streams outlive exec while the
    // descriptors they came from close there.
    if (errors != nullptr) ::dup2(::fileno(errors), STDERR_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(source);
  ::close(pipeEnds[1]);
  if (child < 0) {
    run.output = std::strerror(errno);
    ::close(pipeEnds[0]);
    if (errors != nullptr) std::fclose(errors);
    return run;
  }
  run.started = true;
  // The end comes once no write end is open, which is why the parent closed its own above. Waiting
  // first could hang: a child blocked on a full pipe never exits.
  readAll(pipeEnds[0], run.result);
  ::close(pipeEnds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) break;
  }
  // A normal exit with 3 gives 3; an end by signal 9 gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The child wrote through the same open file, so the offset stands after its last byte and must
  // go back to the start.
  if (errors != nullptr) {
    ::lseek(::fileno(errors), 0, SEEK_SET);
    readAll(::fileno(errors), run.output);
    std::fclose(errors);
  }
  return run;
}

}  // namespace sg
