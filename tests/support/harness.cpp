/*
 * Runs a program in a child process and gathers its output and exit status, with helpers for
 * scratch directories and whole-file reading and writing. runProgram prepares the argument and
 * environment arrays before any fork, then chooses pipes or a pseudo-terminal. On either path the
 * child goes through execChild, while the parent reads in drain until the output ends or time runs
 * out, and only then collects the status. A failed setup call throws in the parent, but in
 * execChild it shows only as an exit status.
 */
#include "support/harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace sg::test {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// A run that has not ended by then is killed; a test of ours never needs that long.
constexpr auto kRunTimeLimit = std::chrono::seconds(60);

// Call this directly after the failing call, because anything in between may overwrite errno. It
// must not be used in a forked child: the exception would unwind through a copy of the test
// process.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(const RunOptions& options, const std::vector<char*>& argv,
                            const std::vector<char*>& envp) {
  // The directory is entered before privileges are dropped, and a relative program path is
  // resolved from it, as execve searches no PATH. Status 126 stands for a failed setup step, 127
  // for a failed execve.
  if (::chdir(options.dir.c_str()) != 0) ::_exit(126);
  ::signal(SIGXFSZ, SIG_IGN);  // a write past the size limit fails instead of killing
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);  // a test started from a background shell inherits it ignored
  // A negative value keeps the inherited limit, while 0 is a real limit. Soft and hard limit are
  // set alike, so an unprivileged program cannot raise it again, and the limit stays in force
  // across execve.
  if (options.addressSpaceLimit >= 0) {
    rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                 static_cast<rlim_t>(options.addressSpaceLimit)};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
  }
  if (options.fileSizeLimit >= 0) {
    rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                 static_cast<rlim_t>(options.fileSizeLimit)};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  // The order matters: once setuid has given up root, the groups could no longer be changed.
  if (options.dropPrivileges && ::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0)
      ::_exit(126);
  }
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// Folds both ways of ending into one number, as a shell does: exit status 3 gives 3, death by
// SIGKILL (9) gives 128 + 9 = 137.
int waitStatus(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Reads every given descriptor to its end, sending `input` to `inputFd` once `sendAfter`
// has been seen in the first descriptor's text.
void drain(pid_t pid, std::vector<int> fds, std::vector<std::string*> sinks, int inputFd,
           const std::string& input, const std::string& sendAfter) {
  // Empty input counts as already sent, which is why a run on pipes can pass -1 as inputFd.
  bool sent = input.empty();
  const auto deadline = std::chrono::steady_clock::now() + kRunTimeLimit;
  std::vector<bool> open(fds.size(), true);
  auto anyOpen = [&] {
    for (bool o : open)
      if (o) return true;
    return false;
  };
  while (anyOpen()) {
    // The search covers all text gathered so far, not just the last read, so a marker split over
    // two reads is still found.
    if (!sent && (sendAfter.empty() || sinks[0]->find(sendAfter) != std::string::npos)) {
      if (::write(inputFd, input.data(), input.size()) < 0) fail("write to terminal");
      sent = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      // Output not yet read is dropped. The caller still reaps the child, which then normally
      // reports 137.
      break;
    }
    std::vector<pollfd> polls;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (open[i]) polls.push_back(pollfd{fds[i], POLLIN, 0});
    }
    // The timeout of 100 ms brings the loop back to the deadline check even when the program
    // prints nothing.
    if (::poll(polls.data(), polls.size(), 100) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    // polls holds only the open descriptors, so k advances only for those. With three descriptors
    // and the second closed, i = 2 goes with k = 1.
    std::size_t k = 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (!open[i]) continue;
      const pollfd& p = polls[k++];
      // A hang-up also leads to a read, since bytes may still be waiting; the descriptor is given
      // up only when read itself reports the end or an error.
      if ((p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i], buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        open[i] = false;  // end of file, or EIO once the terminal's last user has gone
      }
    }
  }
}

RunResult runOnPipes(const RunOptions& options, const std::vector<char*>& argv,
                     const std::vector<char*>& envp) {
  int out[2], err[2], in[2];
  // With O_CLOEXEC the pipe ends vanish at execve, and the program keeps only the copies made by
  // dup2, which do not inherit the flag.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
    fail("pipe");
  // Closed before the fork, so that no process holds a reading end and the program's writes to
  // standard output fail.
  if (options.brokenPipeStdout) ::close(out[0]);
  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    int input = in[0];
    if (options.stdinFromDevNull) input = ::open("/dev/null", O_RDONLY);
    ::dup2(input, STDIN_FILENO);
    if (options.closeStdout) {
      ::close(STDOUT_FILENO);
    } else {
      ::dup2(out[1], STDOUT_FILENO);
    }
    ::dup2(err[1], STDERR_FILENO);
    execChild(options, argv, envp);
  }
  ::close(out[1]);
  ::close(err[1]);
  ::close(in[0]);
  ::close(in[1]);
  // The parent has now closed its copies of the writing ends; otherwise drain would never see end
  // of file. With in[1] closed too, a program reading the input pipe gets end of file at once.
  RunResult result;
  std::vector<int> fds;
  std::vector<std::string*> sinks;
  if (!options.brokenPipeStdout) {
    fds.push_back(out[0]);
    sinks.push_back(&result.output);
  }
  fds.push_back(err[0]);
  sinks.push_back(&result.errors);
  // Reading comes before waiting: a program that fills a pipe would block forever if the parent
  // waited for its exit first.
  drain(pid, fds, sinks, -1, "", "");
  for (int fd : fds) ::close(fd);
  result.exitStatus = waitStatus(pid);
  return result;
}

// The terminal serves as the child's standard input, output and error, so error messages arrive in
// result.output and result.errors stays empty.
RunResult runOnTerminal(const RunOptions& options, const std::vector<char*>& argv,
                        const std::vector<char*>& envp) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = options.ptyColumns;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) fail("forkpty");
  if (pid == 0) execChild(options, argv, envp);
  RunResult result;
  drain(pid, {master}, {&result.output}, master, options.ptyInput, options.ptySendAfter);
  ::close(master);
  result.exitStatus = waitStatus(pid);
  return result;
}

// The test's environment with `changes` applied ("NAME=value" sets, "NAME" removes), made
// before the fork: the child may only make async-signal-safe calls.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  // Without '=', find returns npos and substr yields the whole entry, so "NAME" and "NAME=value"
  // compare by the same name.
  const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view name = nameOf(*entry);
    bool changed = false;
    for (const std::string& change : changes) changed = changed || nameOf(change) == name;
    // A name that is to change is left out here in either case; the settings are appended below,
    // so the inherited value cannot remain beside the new one.
    if (!changed) entries.emplace_back(*entry);
  }
  for (const std::string& change : changes) {
    if (change.find('=') != std::string::npos) entries.push_back(change);
  }
  return entries;
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sphergen-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  path = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away permissions; give them back so that everything goes.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path, ignored);
}

// A variable set to an empty string counts as unset, and the built program is used.
std::filesystem::path sphergenBinary() {
  const char* const underTest = std::getenv("SPHERGEN_UNDER_TEST");
  return underTest != nullptr && *underTest != '\0' ? underTest : SPHERGEN_BINARY;
}

std::filesystem::path programUnderTest(const char* variable, const std::filesystem::path& built) {
  const char* const underTest = std::getenv(variable);
  return underTest != nullptr && *underTest != '\0' ? underTest : built;
}

std::string currentDrive() { return testingWindowsProgram() ? "Z:" : "C:"; }

bool testingWindowsProgram() {
  const char* const system = std::getenv("SPHERGEN_UNDER_TEST_SYSTEM");
  return system != nullptr && std::string_view(system) == "windows";
}

RunResult runSphergen(const RunOptions& options) { return runProgram(sphergenBinary(), options); }

RunResult runProgram(const std::filesystem::path& program, const RunOptions& options) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // The pointers refer into words, and those in envp into entries, so neither vector may change or
  // go away until the run has returned.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries = environmentWith(options.environment);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // This is the same condition under which execChild changes user; without root both steps are
  // skipped and the program runs as the current user.
  if (options.dropPrivileges && ::geteuid() == 0) {
    // The run as nobody must still be able to create files in its directory.
    if (::chown(options.dir.c_str(), kNobody, kNogroup) != 0) fail("chown");
  }
  return options.pty ? runOnTerminal(options, argv, envp) : runOnPipes(options, argv, envp);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Each '\n' gets a '\r' before it, even if one is there already: "a\nb" becomes "a\r\nb", but
// "a\r\n" becomes "a\r\r\n".
std::string withCrLf(std::string_view text) {
  std::string result;
  result.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') result.push_back('\r');
    result.push_back(c);
  }
  return result;
}

}  // namespace sg::test
