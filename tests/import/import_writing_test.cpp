// sphergen-import's NAME.dat against what else its name can be or become: the null device,
// a FIFO, a directory, a socket, a link to the structure file read; against the limits of a
// write (ulimit -f, a pipe whose reader has gone, a full standard output); and against the
// temporary files that killed runs leave behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"

extern char** environ;

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kImport = programUnderTest("SPHERGEN_IMPORT_UNDER_TEST", SPHERGEN_IMPORT_BINARY);
const fs::path kScene = SPHERGEN_SCENE_BINARY;
const fs::path kPeptide = "/usr/share/pymol/test/dat/3al1.pdb";
const fs::path kProtein = "/usr/lib/python3/dist-packages/pdbfixer/tests/data/4JSV.pdb";

constexpr std::string_view kTemporaryPrefix = ".OUT.dat.sphergen-import-";
const std::string kEarlier = "an earlier OUT.dat\r\n";

// NAME.dat as a run that nothing disturbs writes it from `input` (copied into `dir` as
// `name`), made in a directory of its own.
std::string wholeOutput(const fs::path& input, const std::string& name) {
  TempDir dir;
  fs::copy_file(input, dir.path / name);
  const RunResult made = runProgram(kImport, {.args = {name, "OUT"}, .dir = dir.path});
  EXPECT_EQ(made.exitStatus, 0) << made.errors;
  return readFile(dir.path / "OUT.dat");
}

std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A test's name from its case's label: "link to a FIFO" -> "link_to_a_FIFO".
template <typename Case>
std::string labelName(const ::testing::TestParamInfo<Case>& test) {
  std::string name;
  for (const char c : test.param.label) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

void expectNoTemporaryFile(const fs::path& dir) {
  for (const std::string& name : entries(dir)) {
    EXPECT_NE(name.rfind(".OUT", 0), 0u) << "a temporary file is left: " << name;
  }
}

// A socket bound at `path`, left there when its handle is closed.
void makeSocket(const fs::path& path) {
  const int handle = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(handle, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(handle);
}

// ---- What NAME.dat is --------------------------------------------------------------------

struct KindCase {
  std::string label;
  std::function<void(const fs::path& dir)> make;  // makes OUT.dat (and what it leads to)
  std::string why;
  std::function<bool(const fs::path& dir)> stillThere;
  std::string linuxOnly = {};  // why only Linux can run the case, where it cannot
};

std::vector<KindCase> kindCases() {
  const auto fifo = [](const fs::path& dir) { return fs::is_fifo(dir / "OUT.dat"); };
  return {
      {"FIFO", [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "OUT.dat").c_str(), 0644), 0); },
       "it is a FIFO, which only a file replaces", fifo, "FIFOs"},
      {"directory", [](const fs::path& dir) { fs::create_directory(dir / "OUT.dat"); },
       "it is a directory, which only a file replaces",
       [](const fs::path& dir) { return fs::is_directory(dir / "OUT.dat"); }},
      {"socket", [](const fs::path& dir) { makeSocket(dir / "OUT.dat"); },
       "it is a socket, which only a file replaces",
       [](const fs::path& dir) { return fs::is_socket(dir / "OUT.dat"); }, "sockets"},
      {"link to a FIFO",
       [](const fs::path& dir) {
         ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
         fs::create_symlink("pipe", dir / "OUT.dat");
       },
       "it is a FIFO, which only a file replaces",
       [](const fs::path& dir) {
         return fs::is_symlink(dir / "OUT.dat") && fs::is_fifo(dir / "pipe");
       },
       "FIFOs"},
      {"link into a missing directory",
       [](const fs::path& dir) { fs::create_symlink("missing/OUT.dat", dir / "OUT.dat"); },
       "cannot create a file in its directory: No such file or directory",
       [](const fs::path& dir) {
         return fs::is_symlink(dir / "OUT.dat") && !fs::exists(dir / "missing");
       },
       "symbolic links to names that lead nowhere"},
  };
}

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.label; }

class OutputKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(OutputKind, OnlyAFileIsReplaced) {
  const KindCase& kind = GetParam();
  if (!kind.linuxOnly.empty()) SKIP_UNLESS_LINUX_PROGRAM(kind.linuxOnly);
  TempDir dir;
  fs::copy_file(kPeptide, dir.path / "3al1.pdb");
  kind.make(dir.path);
  const RunResult imported = runProgram(kImport, {.args = {"3al1.pdb", "OUT"}, .dir = dir.path});
  EXPECT_EQ(imported.exitStatus, 3);
  EXPECT_EQ(imported.output, "");
  EXPECT_EQ(imported.errors,
            "sphergen-import: cannot write OUT.dat: " + kind.why + "; nothing was changed\n");
  EXPECT_TRUE(kind.stillThere(dir.path));
  expectNoTemporaryFile(dir.path);
}

INSTANTIATE_TEST_SUITE_P(Import, OutputKind, ::testing::ValuesIn(kindCases()), labelName<KindCase>);

// A link is followed to the end of its chain, also to a file that does not exist yet.
TEST(OutputLink, ToAMissingFileMakesThatFile) {
  SKIP_UNLESS_LINUX_PROGRAM("symbolic links to names that lead nowhere");
  TempDir dir;
  fs::copy_file(kPeptide, dir.path / "3al1.pdb");
  fs::create_directory(dir.path / "data");
  fs::create_symlink("data/link.dat", dir.path / "OUT.dat");
  fs::create_symlink("new.dat", dir.path / "data/link.dat");
  const RunResult imported = runProgram(kImport, {.args = {"3al1.pdb", "OUT"}, .dir = dir.path});
  EXPECT_EQ(imported.exitStatus, 0) << imported.errors;
  EXPECT_TRUE(fs::is_symlink(dir.path / "OUT.dat"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "data/link.dat"));
  EXPECT_EQ(readFile(dir.path / "data/new.dat"), wholeOutput(kPeptide, "3al1.pdb"));
  EXPECT_EQ(entries(dir.path / "data"), (std::set<std::string>{"link.dat", "new.dat"}));
}

// NUL names the null device in any directory: the data goes to the device, which stays the
// device, for the importer and for the scene tool that imports first. The runs are made in
// a mount namespace of their own whose /dev is a directory of the test's, so that what they
// do to the null device is seen there, and the system's own is never at stake.
TEST(NullDevice, IsWrittenToAndStaysTheDevice) {
  SKIP_UNLESS_LINUX_PROGRAM("mount namespaces");
  if (::geteuid() != 0) GTEST_SKIP() << "making a device and a mount namespace needs root";
  if (std::system("unshare -m --propagation private true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "unshare -m cannot make a mount namespace here";
  }
  TempDir dir;
  fs::create_directory(dir.path / "dev");
  fs::create_directory(dir.path / "sub");
  const fs::path device = dir.path / "dev" / "null";
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0) << std::strerror(errno);
  ASSERT_EQ(::chmod(device.c_str(), 0666), 0);
  fs::copy_file(kPeptide, dir.path / "3al1.pdb");
  fs::copy_file(kPeptide, dir.path / "nul.pdb");
  const std::string script =
      "mount --bind \"$0\" /dev || exit 90\n"
      "true >/dev/null || exit 91\n"
      "\"$1\" 3al1.pdb nul; echo \"status $?\"\n"
      "\"$1\" 3al1.pdb sub/nul; echo \"status $?\"\n"
      "\"$2\" --render nul.pdb; echo \"status $?\"\n";
  const RunResult run = runProgram(
      "/usr/bin/unshare", {.args = {"-m", "--propagation", "private", "sh", "-c", script,
                                    (dir.path / "dev").string(), kImport.string(), kScene.string()},
                           .dir = dir.path});
  if (run.exitStatus == 91) {
    GTEST_SKIP() << "the test directory's file system does not open devices (nodev)";
  }
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  const std::string wrote = "Wrote /dev/null: 491 atoms of ";
  const std::string atoms = ", model 1 (C 144, O 65, H 250, N 32)\n";
  EXPECT_EQ(run.output, wrote + "3al1.pdb" + atoms + "status 0\n" + wrote + "3al1.pdb" + atoms +
                            "status 0\n" + wrote + "nul.pdb" + atoms + "status 5\n");
  EXPECT_NE(run.errors.find("sphergen-scene: /dev/null holds no atom lines"), std::string::npos)
      << run.errors;
  struct stat after {};
  ASSERT_EQ(::lstat(device.c_str(), &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, ::makedev(1, 3));
  EXPECT_EQ(entries(dir.path / "dev"), std::set<std::string>{"null"});
  EXPECT_EQ(entries(dir.path), (std::set<std::string>{"3al1.pdb", "dev", "nul.pdb", "sub"}));
  EXPECT_TRUE(fs::is_empty(dir.path / "sub"));
}

// ---- The output is never the input --------------------------------------------------------

TEST(OutputIsTheInput, ALinkMadeBeforeIsRefused) {
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    TempDir dir;
    fs::copy_file(kPeptide, dir.path / "3al1.pdb");
    if (symbolic) {
      fs::create_symlink("3al1.pdb", dir.path / "OUT.dat");
    } else {
      fs::create_hard_link(dir.path / "3al1.pdb", dir.path / "OUT.dat");
    }
    const RunResult imported = runProgram(kImport, {.args = {"3al1.pdb", "OUT"}, .dir = dir.path});
    EXPECT_EQ(imported.exitStatus, 1);
    EXPECT_EQ(imported.errors,
              "sphergen-import: 3al1.pdb: it is the same file as OUT.dat, which the import would "
              "replace; nothing was written\n");
    EXPECT_EQ(readFile(dir.path / "3al1.pdb"), readFile(kPeptide));
    EXPECT_EQ(fs::is_symlink(dir.path / "OUT.dat"), symbolic);
    expectNoTemporaryFile(dir.path);
  }
}

// OUT.dat comes and goes as a link to the structure file while imports of it run: whenever
// the link is there, the run is refused or replaces nothing but OUT.dat's own name; the
// structure file stays as it was.
TEST(OutputIsTheInput, ALinkMadeMeanwhileNeverReplacesTheInput) {
  TempDir dir;
  fs::copy_file(kProtein, dir.path / "prot.pdb");
  const std::string input = readFile(dir.path / "prot.pdb");
  const fs::path out = dir.path / "OUT.dat";
  // Makes and removes the link until the test ends, however it ends.
  struct Linker {
    const fs::path& out;
    std::atomic<bool> stop{false};
    std::thread thread{[this] {
      while (!stop) {
        ::symlink("prot.pdb", out.c_str());
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        ::unlink(out.c_str());
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    }};
    ~Linker() {
      stop = true;
      thread.join();
    }
  } linker{out};
  constexpr int kRuns = 40;
  for (int i = 0; i < kRuns; ++i) {
    const RunResult imported = runProgram(kImport, {.args = {"prot.pdb", "OUT"}, .dir = dir.path});
    switch (imported.exitStatus) {
      case 0:
        break;
      case 1:
        EXPECT_EQ(imported.errors,
                  "sphergen-import: prot.pdb: it is the same file as OUT.dat, which the import "
                  "would replace; nothing was written\n");
        break;
      case 3:
        // The Windows program sees the link as the file it leads to, or as nothing, from one
        // look to the next: it fails with what it found, in its system's words.
        if (testingWindowsProgram()) {
          EXPECT_EQ(imported.errors.rfind("sphergen-import: cannot write OUT.dat: ", 0), 0u)
              << imported.errors;
          EXPECT_TRUE(imported.errors.ends_with("; nothing was changed\n")) << imported.errors;
          break;
        }
        EXPECT_EQ(imported.errors,
                  "sphergen-import: cannot write OUT.dat: it became a symbolic link while the "
                  "structure file was read; nothing was changed\n");
        break;
      default:
        ADD_FAILURE() << "status " << imported.exitStatus << ": " << imported.errors;
    }
    ASSERT_TRUE(readFile(dir.path / "prot.pdb") == input)
        << "run " << i << " replaced the input: " << imported.errors;
  }
}

// The directory of NAME.dat is swapped, over and over, with a link to the working
// directory, where the structure file is PROT.dat: NAME.dat d/PROT.dat is then, by its
// path, now d's own file and now the structure file. The import writes d's file or refuses
// the structure file, whichever directory it opened at its start; it never replaces the
// structure file.
TEST(DirectorySwap, NeverLeadsTheOutputOntoTheInput) {
  SKIP_UNLESS_LINUX_PROGRAM("a directory swapped for a link: Windows finds NAME.dat by its path");
  TempDir dir;
  fs::copy_file(kProtein, dir.path / "PROT.dat");
  const std::string input = readFile(dir.path / "PROT.dat");
  fs::create_directory(dir.path / "d");
  fs::create_symlink(".", dir.path / "here");
  struct Swapper {
    const fs::path& dir;
    std::atomic<bool> stop{false};
    std::thread thread{[this] {
      const std::string a = (dir / "d").string();
      const std::string b = (dir / "here").string();
      while (!stop) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }};
    ~Swapper() {
      stop = true;
      thread.join();
    }
  } swapper{dir.path};
  constexpr int kRuns = 30;
  for (int i = 0; i < kRuns; ++i) {
    const RunResult imported =
        runProgram(kImport, {.args = {"--format", "pdb", "PROT.dat", "d/PROT"}, .dir = dir.path});
    if (imported.exitStatus == 1) {
      EXPECT_NE(imported.errors.find(": it is the same file as "), std::string::npos)
          << imported.errors;
    } else {
      EXPECT_EQ(imported.exitStatus, 0) << imported.errors;
    }
    ASSERT_TRUE(readFile(dir.path / "PROT.dat") == input)
        << "run " << i << " replaced the input: " << imported.errors;
  }
}

// ---- Limits of a write ---------------------------------------------------------------------

struct LimitCase {
  std::string label;
  std::function<RunResult(const fs::path& dir)> run;
  int status;
  std::string lastError;
  bool written;                // OUT.dat is the new file, whole; otherwise the earlier one
  std::string linuxOnly = {};  // why only Linux can run the case, where it cannot
};

std::vector<LimitCase> limitCases() {
  return {
      // The harness starts programs with SIGXFSZ ignored; env gives it back its default,
      // which ends a program that does not ignore it itself.
      {"ulimit -f",
       [](const fs::path& dir) {
         return runProgram("/usr/bin/env",
                           {.args = {"--default-signal=XFSZ", kImport.string(), "3al1.pdb", "OUT"},
                            .dir = dir,
                            .fileSizeLimit = 4096});
       },
       3, "sphergen-import: cannot write OUT.dat: File too large; nothing was changed\n", false,
       "a file size limit (ulimit -f)"},
      {"closed pipe",
       [](const fs::path& dir) {
         return runProgram(kImport,
                           {.args = {"3al1.pdb", "OUT"}, .dir = dir, .brokenPipeStdout = true});
       },
       4,
       "sphergen-import: OUT.dat was written, but its line could not be written to standard "
       "output\n",
       true},
      {"standard output on /dev/full",
       [](const fs::path& dir) {
         return runProgram("/bin/sh", {.args = {"-c", "exec \"$0\" \"$@\" >/dev/full",
                                                kImport.string(), "3al1.pdb", "OUT"},
                                       .dir = dir});
       },
       4,
       "sphergen-import: OUT.dat was written, but its line could not be written to standard "
       "output\n",
       true},
  };
}

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.label; }

class WriteLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(WriteLimits, AreReportedAndLoseNothing) {
  const LimitCase& limit = GetParam();
  if (!limit.linuxOnly.empty()) SKIP_UNLESS_LINUX_PROGRAM(limit.linuxOnly);
  static const std::string whole = wholeOutput(kPeptide, "3al1.pdb");
  TempDir dir;
  fs::copy_file(kPeptide, dir.path / "3al1.pdb");
  writeFile(dir.path / "OUT.dat", kEarlier);
  const RunResult imported = limit.run(dir.path);
  EXPECT_EQ(imported.exitStatus, limit.status) << imported.errors;
  ASSERT_FALSE(imported.errors.empty());
  const std::size_t lastLine = imported.errors.rfind('\n', imported.errors.size() - 2);
  EXPECT_EQ(imported.errors.substr(lastLine == std::string::npos ? 0 : lastLine + 1),
            limit.lastError);
  EXPECT_EQ(readFile(dir.path / "OUT.dat"), limit.written ? whole : kEarlier);
  expectNoTemporaryFile(dir.path);
}

INSTANTIATE_TEST_SUITE_P(Import, WriteLimits, ::testing::ValuesIn(limitCases()),
                         labelName<LimitCase>);

// ---- Leftovers of killed runs ----------------------------------------------------------------

// The temporary file of a killed run is removed by the next run; that of a run still at
// work (which holds its lock), and names that only look alike, are left alone.
TEST(Leftovers, AreRemovedByTheNextRunButNotARunningOnes) {
  TempDir dir;
  fs::copy_file(kPeptide, dir.path / "3al1.pdb");
  const std::string abandoned = std::string(kTemporaryPrefix) + "Ab12Cd";
  const std::string running = std::string(kTemporaryPrefix) + "Zz99Yy";
  const std::vector<std::string> alike{".OUT.dat.backup", std::string(kTemporaryPrefix) + "Ab12Cd3",
                                       std::string(kTemporaryPrefix) + "Ab-2Cd"};
  writeFile(dir.path / abandoned, "atom data in the MOLO .dat line layout, writ");
  // A running import's hold on its file is a lock (flock) that only Linux sees; the Windows
  // program's is its own handle, which no other process can stand in for here.
  const bool withRunning = !testingWindowsProgram();
  if (withRunning) writeFile(dir.path / running, "half of a file");
  for (const std::string& name : alike) writeFile(dir.path / name, "the user's\n");
  const int held = withRunning ? ::open((dir.path / running).c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (withRunning) {
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
  }

  const RunResult imported = runProgram(kImport, {.args = {"3al1.pdb", "OUT"}, .dir = dir.path});
  if (held >= 0) ::close(held);
  EXPECT_EQ(imported.exitStatus, 0) << imported.errors;
  std::set<std::string> expected{"3al1.pdb", "OUT.dat"};
  if (withRunning) expected.insert(running);
  expected.insert(alike.begin(), alike.end());
  EXPECT_EQ(entries(dir.path), expected);
  if (withRunning) {
    EXPECT_EQ(readFile(dir.path / running), "half of a file");
  }
  for (const std::string& name : alike) EXPECT_EQ(readFile(dir.path / name), "the user's\n");
  EXPECT_EQ(readFile(dir.path / "OUT.dat"), wholeOutput(kPeptide, "3al1.pdb"));
}

// Runs killed (SIGKILL) at moments spread over an import leave the earlier OUT.dat or the
// new one whole; the run after them leaves no temporary file of theirs.
TEST(Leftovers, KilledRunsLeaveTheEarlierFileOrTheNewOneWhole) {
  TempDir dir;
  fs::copy_file(kProtein, dir.path / "prot.pdb");
  const std::string whole = wholeOutput(kProtein, "prot.pdb");
  writeFile(dir.path / "OUT.dat", kEarlier);
  const std::string import = kImport.string();
  std::vector<char*> argv{const_cast<char*>(import.c_str()), const_cast<char*>("prot.pdb"),
                          const_cast<char*>("OUT"), nullptr};
  posix_spawn_file_actions_t actions;
  ASSERT_EQ(::posix_spawn_file_actions_init(&actions), 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
  // A whole run's time, measured, over which the kills are spread.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(runProgram(kImport, {.args = {"prot.pdb", "SPAN"}, .dir = dir.path}).exitStatus, 0);
  const auto span = std::chrono::steady_clock::now() - start;
  fs::remove(dir.path / "SPAN.dat");
  constexpr int kKills = 16;
  for (int i = 1; i <= kKills; ++i) {
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    std::this_thread::sleep_for(span * i / kKills);
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const std::string now = readFile(dir.path / "OUT.dat");
    ASSERT_TRUE(now == kEarlier || now == whole) << "kill " << i << ": " << now.size() << " bytes";
  }
  ::posix_spawn_file_actions_destroy(&actions);
  const RunResult after = runProgram(kImport, {.args = {"prot.pdb", "OUT"}, .dir = dir.path});
  EXPECT_EQ(after.exitStatus, 0) << after.errors;
  EXPECT_EQ(readFile(dir.path / "OUT.dat"), whole);
  EXPECT_EQ(entries(dir.path), (std::set<std::string>{"OUT.dat", "prot.pdb"}));
}

}  // namespace
}  // namespace sg::test
