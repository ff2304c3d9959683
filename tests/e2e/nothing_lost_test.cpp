// No race, kill, signal or odd file costs the data file or the previous include file: the
// include file is replaced whole when the run ends, the file opened is checked rather than
// its name, and odd files and standard outputs end in numbered errors, never in a hang, a
// signal's death or a silent loss.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "services/files/channels.h"
#include "support/directory_swap.h"
#include "support/harness.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kMolecules = SPHERGEN_MOLECULES;

// The atom lines of the bundled protein, repeated to `count` lines.
std::string repeatedProtein(std::size_t count) {
  const std::string protein = readFile(kMolecules / "PROTEIN.dat");
  std::vector<std::string> atoms;
  for (std::size_t at = 0; at < protein.size();) {
    const std::size_t end = protein.find("\r\n", at) + 2;
    if (protein.compare(at, 13, "atomlocation(") == 0)
      atoms.push_back(protein.substr(at, end - at));
    at = end;
  }
  std::string data = "repeated protein\r\n";
  data.reserve(count * atoms.front().size());
  for (std::size_t i = 0; i < count; ++i) data += atoms[i % atoms.size()];
  return data;
}

// Starts sphergen with `args` in `dir`, its output to /dev/null; returns its process id.
pid_t start(const fs::path& dir, const std::string& name) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(nothing, STDOUT_FILENO);
    ::dup2(nothing, STDERR_FILENO);
    ::execl(sphergenBinary().c_str(), "sphergen", name.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

int waitFor(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The names in `dir`.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A loop renames TEST.inc back and forth between an empty file and a link (symbolic, then
// hard) to TEST.dat while the converter runs again and again: whatever the moment, the data
// file keeps its bytes. A helper process does the renaming, for a bounded time.
TEST(NothingLost, ARenamingRaceNeverCostsTheDataFile) {
  TempDir dir;
  const std::string data = readFile(kMolecules / "CAFFEINE.dat");
  writeFile(dir.path / "TEST.dat", data);
  const pid_t renamer = ::fork();
  if (renamer == 0) {
    const fs::path inc = dir.path / "TEST.inc", link = dir.path / "LINK",
                   empty = dir.path / "EMPTY";
    for (unsigned round = 0;; ++round) {
      if (round % 2 == 0) {
        ::symlink("TEST.dat", link.c_str());
      } else {
        ::link((dir.path / "TEST.dat").c_str(), link.c_str());
      }
      ::rename(link.c_str(), inc.c_str());
      ::close(::open(empty.c_str(), O_CREAT | O_WRONLY, 0644));
      ::rename(empty.c_str(), inc.c_str());
    }
  }
  ASSERT_GT(renamer, 0);
  int runs = 0, converted = 0, refused = 0;
  const auto end = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < end || runs < 50) {
    const int status = waitFor(start(dir.path, "test"));
    ++runs;
    converted += status == 0;
    refused += status == reportedNumber(ErrorCode::FileAlreadyOpen);
    // Also 75: the include file's name led to the data file when its replacement was to
    // take its place, and the replacement went.
    EXPECT_TRUE(status == 0 || status == reportedNumber(ErrorCode::FileAlreadyOpen) ||
                status == reportedNumber(ErrorCode::PathFileAccessError))
        << status;
    ASSERT_TRUE(readFile(dir.path / "TEST.dat") == data) << "the data file changed in run " << runs;
  }
  ::kill(renamer, SIGKILL);
  waitFor(renamer);
  std::printf("%d runs: %d converted, %d refused with 55\n", runs, converted, refused);
  EXPECT_GT(runs, 0);
}

// TEST.inc is a link to SUB/TEST.dat while SUB is swapped again and again with a link to
// the directory itself: the include file is then now a file of SUB's own, now the data
// file. Whenever the swap comes, the data file keeps its bytes: the run converts into SUB's
// file, or refuses the data file as its include file (55), or finds the name's directory
// changed when its new file was to take the old one's place (75), or, while SUB has no
// TEST.dat yet, finds none after making it, when it was made through the other side (53).
TEST(NothingLost, ADirectorySwappedWithALinkNeverRedirectsTheInclude) {
  SKIP_UNLESS_LINUX_PROGRAM("renameat2 and links to directories");
  TempDir dir;
  writeFile(dir.path / "TEST.dat", readFile(kMolecules / "CAFFEINE.dat"));
  fs::create_symlink("SUB/TEST.dat", dir.path / "TEST.inc");
  SwapRaceResult race =
      raceDirectorySwap(dir.path, sphergenBinary(), {"test"}, dir.path / "TEST.dat", 200, 3);
  for (const auto& [status, count] : race.statuses) {
    EXPECT_TRUE(status == 0 || status == reportedNumber(ErrorCode::FileAlreadyOpen) ||
                status == reportedNumber(ErrorCode::PathFileAccessError) ||
                status == reportedNumber(ErrorCode::FileNotFound))
        << count << " runs ended with " << status;
  }
  // Both sides of the swap were met.
  EXPECT_GT(race.statuses[0], 0);
  EXPECT_GT(race.statuses[reportedNumber(ErrorCode::FileAlreadyOpen)], 0);
  std::printf("%d runs: %d converted, %d refused with 55\n", race.runs, race.statuses[0],
              race.statuses[reportedNumber(ErrorCode::FileAlreadyOpen)]);
}

// A run killed anywhere in a conversion of 10^6 lines leaves the previous include file whole,
// or the new one whole, and nothing beside them.
TEST(NothingLost, AKilledRunLeavesTheOldIncludeOrTheNewOneWhole) {
  SKIP_UNLESS_LINUX_PROGRAM(
      "it kills runs with POSIX signals; a killed Windows run leaves its new file's name, which has no unnamed files, until the next run");
  TempDir dir;
  writeFile(dir.path / "BIG.dat", repeatedProtein(1000000));
  ASSERT_EQ(waitFor(start(dir.path, "big")), 0);
  const std::string whole = readFile(dir.path / "BIG.inc");
  const std::string old = "// an older include file\r\n" + std::string(200000, '/') + "\r\n";
  const int signals[] = {SIGKILL, SIGTERM, SIGINT};
  int oldSeen = 0, newSeen = 0;
  for (int i = 0; i < 9; ++i) {
    writeFile(dir.path / "BIG.inc", old);
    const pid_t run = start(dir.path, "big");
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + 70 * i));
    ::kill(run, signals[i % 3]);
    const int status = waitFor(run);
    const std::string left = readFile(dir.path / "BIG.inc");
    SCOPED_TRACE(testing::Message() << "kill " << i << ", status " << status);
    EXPECT_TRUE(left == old || left == whole) << left.size() << " bytes";
    oldSeen += left == old;
    newSeen += left == whole;
    // A run killed in the instant between naming its new file and renaming it leaves that
    // name (".BIG.inc.sphergen-PID-N"), which the next run removes; nothing else is left.
    std::vector<std::string> names = entries(dir.path);
    std::erase_if(names,
                  [](const std::string& name) { return name.starts_with(".BIG.inc.sphergen-"); });
    EXPECT_EQ(names, (std::vector<std::string>{"BIG.dat", "BIG.inc"}));
  }
  ASSERT_EQ(waitFor(start(dir.path, "big")), 0);
  EXPECT_EQ(entries(dir.path), (std::vector<std::string>{"BIG.dat", "BIG.inc"}));
  std::printf("after 9 kills: %d old include files, %d new ones\n", oldSeen, newSeen);
}

// Two directories, one/ and two/, each with a MOL.dat (a long conversion and a short one),
// converted once each: their include files, after which two/MOL.inc is removed for the
// caller to make it another name of one/MOL.inc. Empty where a conversion failed.
std::vector<std::string> twoConversions(const fs::path& dir) {
  fs::create_directory(dir / "one");
  fs::create_directory(dir / "two");
  writeFile(dir / "one" / "MOL.dat", repeatedProtein(100000));
  writeFile(dir / "two" / "MOL.dat", readFile(kMolecules / "PEPTIDE.dat"));
  std::vector<std::string> results;
  for (const char* sub : {"one", "two"}) {
    if (waitFor(start(dir / sub, "mol")) != 0) return {};
    results.push_back(readFile(dir / sub / "MOL.inc"));
  }
  fs::remove(dir / "two" / "MOL.inc");
  return results;
}

// Two runs whose include names lead to one file: each writes a whole file, the last one to
// end wins.
TEST(NothingLost, TwoRunsOnOneIncludeFileEachLeaveItWhole) {
  SKIP_UNLESS_LINUX_PROGRAM(
      "Wine cannot rename over a file that another program holds open, which Windows 10 can");
  TempDir dir;
  const std::vector<std::string> results = twoConversions(dir.path);
  ASSERT_EQ(results.size(), 2u);
  fs::create_symlink("../one/MOL.inc", dir.path / "two" / "MOL.inc");
  for (int round = 0; round < 5; ++round) {
    const pid_t first = start(dir.path / "one", "mol");
    const pid_t second = start(dir.path / "two", "mol");
    EXPECT_EQ(waitFor(first), 0);
    EXPECT_EQ(waitFor(second), 0);
    const std::string left = readFile(dir.path / "one" / "MOL.inc");
    EXPECT_TRUE(left == results[0] || left == results[1]) << left.size() << " bytes";
    EXPECT_TRUE(fs::is_symlink(dir.path / "two" / "MOL.inc"));
  }
}

// Two runs at once whose include files are two names of one file (hard links), which is
// written in place: they write it one after the other, and the last one leaves it whole.
TEST(NothingLost, TwoRunsOnHardLinksOfOneIncludeFileWriteItOneAfterTheOther) {
  SKIP_UNLESS_LINUX_PROGRAM("hard links written in place, locked with flock");
  TempDir dir;
  const std::vector<std::string> results = twoConversions(dir.path);
  ASSERT_EQ(results.size(), 2u);
  fs::create_hard_link(dir.path / "one" / "MOL.inc", dir.path / "two" / "MOL.inc");
  int firstWon = 0, secondWon = 0;
  for (int round = 0; round < 6; ++round) {
    // Now the long run starts first, now the short one.
    const bool longFirst = round % 2 == 0;
    const pid_t first = start(dir.path / (longFirst ? "one" : "two"), "mol");
    const pid_t second = start(dir.path / (longFirst ? "two" : "one"), "mol");
    EXPECT_EQ(waitFor(first), 0);
    EXPECT_EQ(waitFor(second), 0);
    const std::string left = readFile(dir.path / "one" / "MOL.inc");
    EXPECT_TRUE(left == results[0] || left == results[1]) << left.size() << " bytes";
    firstWon += left == results[0];
    secondWon += left == results[1];
    EXPECT_EQ(fs::hard_link_count(dir.path / "two" / "MOL.inc"), 2u);
  }
  std::printf("6 rounds: the long conversion left %d times, the short one %d times\n", firstWon,
              secondWon);
}

// The rest of the odd files and outputs, one case each.
TEST(NothingLost, OddFilesAndOutputsEndInTheirErrors) {
  SKIP_UNLESS_LINUX_PROGRAM("ulimit -f, FIFOs and /dev/full");
  const std::string protein = readFile(kMolecules / "PROTEIN.dat");
  TempDir reference;
  writeFile(reference.path / "MOL.dat", protein);
  ASSERT_EQ(runSphergen({.args = {"mol"}, .dir = reference.path}).exitStatus, 0);
  const std::string whole = readFile(reference.path / "MOL.inc");
  ASSERT_GT(whole.size(), 3 * kFileBlockSize);

  {  // ulimit -f below the include file's size: SIGXFSZ is ignored, EFBIG is a full disk
    TempDir dir;
    writeFile(dir.path / "MOL.dat", protein);
    const RunResult run =
        runSphergen({.args = {"mol"}, .dir = dir.path, .fileSizeLimit = 2 * kFileBlockSize + 10});
    EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::DiskFull)) << run.errors;
    EXPECT_NE(run.output.find("Disk full in module SPHERGEN at address "), std::string::npos);
    EXPECT_NE(run.errors.find("File too large (error 61)"), std::string::npos) << run.errors;
    const std::string left = readFile(dir.path / "MOL.inc");
    EXPECT_EQ(left.size(), 2 * kFileBlockSize + 10);
    EXPECT_TRUE(whole.starts_with(left));
  }
  {  // a FIFO as the include file that no program reads: 75 at once
    TempDir dir;
    writeFile(dir.path / "MOL.dat", protein);
    ASSERT_EQ(::mkfifo((dir.path / "MOL.inc").c_str(), 0600), 0);
    const RunResult run = runSphergen({.args = {"mol"}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::PathFileAccessError));
    EXPECT_NE(run.errors.find("cannot open MOL.inc for writing: No such device or address"),
              std::string::npos)
        << run.errors;
  }
  {  // standard output on a full medium: the include file whole, the report lost, 61
    TempDir dir;
    writeFile(dir.path / "MOL.dat", protein);
    const std::string command = "cd '" + dir.path.string() + "' && '" + sphergenBinary().string() +
                                "' mol >/dev/full 2>errors";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), reportedNumber(ErrorCode::DiskFull));
    EXPECT_EQ(readFile(dir.path / "errors"),
              "sphergen: cannot write to standard output: No space left on device (error 61)\n");
    EXPECT_TRUE(readFile(dir.path / "MOL.inc") == whole);
  }
}

// A medium of 1 MiB that holds the data file and one include file, but not two: the second
// run's new include file finds no room beside the old one, and the include file is then
// written in place, as it would have been without a replacement, and is whole again. On a
// file system of its own (tmpfs) in a private mount namespace; needs the right to mount.
TEST(NothingLost, AFullMediumWritesTheIncludeFileInPlace) {
  SKIP_UNLESS_LINUX_PROGRAM("mount namespaces and tmpfs");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
  TempDir dir;
  const std::string data = repeatedProtein(6000);
  writeFile(dir.path / "MOL.dat", data);
  fs::create_directory(dir.path / "small");
  const std::string script =
      "mount -t tmpfs -o size=1m tmpfs small || exit 200\n"
      "cp MOL.dat small/ && cd small || exit 201\n"
      "for run in 1 2 3; do\n"
      "  \"$1\" mol >/dev/null 2>../errors$run; echo $? >../status$run\n"
      "  cp MOL.inc ../include$run\n"
      "done\n"
      "ls -A >../names\n";
  writeFile(dir.path / "fill.sh", script);
  const std::string command = "cd '" + dir.path.string() +
                              "' && unshare -m --propagation private sh ./fill.sh '" +
                              sphergenBinary().string() + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace of its own here";
  }
  TempDir reference;
  writeFile(reference.path / "MOL.dat", data);
  ASSERT_EQ(runSphergen({.args = {"mol"}, .dir = reference.path}).exitStatus, 0);
  const std::string whole = readFile(reference.path / "MOL.inc");
  // Room for the data file and one include file, not for a second one beside it.
  ASSERT_LT(data.size() + whole.size(), 1000u * 1024);
  ASSERT_GT(data.size() + 2 * whole.size(), 1100u * 1024);
  for (const char* run : {"1", "2", "3"}) {
    SCOPED_TRACE(std::string("run ") + run);
    EXPECT_EQ(readFile(dir.path / ("status" + std::string(run))), "0\n");
    EXPECT_EQ(readFile(dir.path / ("errors" + std::string(run))), "");
    EXPECT_TRUE(readFile(dir.path / ("include" + std::string(run))) == whole);
  }
  EXPECT_EQ(readFile(dir.path / "names"), "MOL.dat\nMOL.inc\n");
}

// A run that was killed between naming its new file and putting it in place left the name
// behind: the next run on that include file removes it, unless its run still holds it.
// The new include file keeps the old one's permissions and, as root, its owner.
TEST(NothingLost, LeftNamesGoAndTheOldFilesModeAndOwnerStay) {
  SKIP_UNLESS_LINUX_PROGRAM("POSIX permission bits, owners and locks");
  TempDir dir;
  writeFile(dir.path / "MOL.dat", readFile(kMolecules / "CAFFEINE.dat"));
  writeFile(dir.path / "MOL.inc", "old");
  ::chmod((dir.path / "MOL.inc").c_str(), 0604);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir.path / "MOL.inc").c_str(), 65534, 65534), 0);
  }
  writeFile(dir.path / ".MOL.inc.sphergen-99999-0", "left by a killed run");
  writeFile(dir.path / ".MOL.inc.sphergen-99999-1", "its run goes on");
  const int held = ::open((dir.path / ".MOL.inc.sphergen-99999-1").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  writeFile(dir.path / ".OTHER.inc.sphergen-99999-0", "another include file's");
  ASSERT_EQ(waitFor(start(dir.path, "mol")), 0);
  ::close(held);
  EXPECT_EQ(entries(dir.path),
            (std::vector<std::string>{".MOL.inc.sphergen-99999-1", ".OTHER.inc.sphergen-99999-0",
                                      "MOL.dat", "MOL.inc"}));
  struct stat status {};
  ASSERT_EQ(::stat((dir.path / "MOL.inc").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  if (root) {
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
  }
  EXPECT_NE(readFile(dir.path / "MOL.inc"), "old");
}

// Where a new file cannot take the old one's place unnoticed, the include file is written in
// place as before: a directory that the run may not write, and a file of another owner (its
// owner stays). Run as nobody; needs the tests to run as root.
TEST(NothingLost, WhereReplacingIsRefusedTheFileIsWrittenInPlace) {
  SKIP_UNLESS_LINUX_PROGRAM("it runs the program as another user");
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::string data = readFile(kMolecules / "CAFFEINE.dat");
  TempDir reference;
  TempDir dir;
  for (const char* sub : {"locked", "shared"}) {
    fs::create_directory(reference.path / sub);
    writeFile(reference.path / sub / "MOL.dat", data);
    ASSERT_EQ(runSphergen({.args = {std::string(sub) + "/mol"}, .dir = reference.path}).exitStatus,
              0);
    fs::create_directory(dir.path / sub);
    writeFile(dir.path / sub / "MOL.dat", data);
    writeFile(dir.path / sub / "MOL.inc", "old");
    ::chmod((dir.path / sub / "MOL.inc").c_str(), 0666);
  }
  // "locked" stays root's (nobody may not write it), "shared" is nobody's, its file root's.
  ASSERT_EQ(::chown((dir.path / "locked" / "MOL.inc").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown((dir.path / "shared").c_str(), 65534, 65534), 0);
  for (const char* sub : {"locked", "shared"}) {
    const RunResult run =
        runSphergen({.args = {std::string(sub) + "/mol"}, .dir = dir.path, .dropPrivileges = true});
    EXPECT_EQ(run.exitStatus, 0) << sub << run.errors;
    EXPECT_TRUE(readFile(dir.path / sub / "MOL.inc") == readFile(reference.path / sub / "MOL.inc"))
        << sub;
    struct stat status {};
    ASSERT_EQ(::stat((dir.path / sub / "MOL.inc").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, std::string(sub) == "locked" ? 65534u : 0u) << sub;
    EXPECT_EQ(entries(dir.path / sub), (std::vector<std::string>{"MOL.dat", "MOL.inc"}));
  }
}

// Whether strace can trace (and inject faults) here.
bool straceWorks() { return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0; }

// EINTR is no error: strace makes the first call of each kind that the include file meets
// answer it (the cut, the look at its mount, the making and placing of the replacement),
// and the run goes on to the same include file. Once written in place (a second name) and
// once through a replacement. (Reads and writes are left alone: the loader of a dynamically
// linked build makes them too, and does not make them again.)
TEST(NothingLost, AnInterruptedCallIsMadeAgain) {
  SKIP_UNLESS_LINUX_PROGRAM("it interrupts system calls with strace");
  if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
  TempDir reference;
  writeFile(reference.path / "MOL.dat", readFile(kMolecules / "PROTEIN.dat"));
  ASSERT_EQ(runSphergen({.args = {"mol"}, .dir = reference.path}).exitStatus, 0);
  const std::string whole = readFile(reference.path / "MOL.inc");
  for (const bool linked : {true, false}) {
    TempDir dir;
    writeFile(dir.path / "MOL.dat", readFile(kMolecules / "PROTEIN.dat"));
    writeFile(dir.path / "MOL.inc", "old");
    if (linked) fs::create_hard_link(dir.path / "MOL.inc", dir.path / "SECOND.inc");
    const std::string command =
        "cd '" + dir.path.string() +
        "' && ASAN_OPTIONS=detect_leaks=0 strace -f -o trace "
        "-e trace=lseek,ftruncate,fchmod,flock,linkat,rename,renameat,renameat2,fstatfs "
        "-e inject=lseek,ftruncate,fchmod,flock,linkat,rename,renameat,renameat2,fstatfs:"
        "error=EINTR:when=1 '" +
        sphergenBinary().string() + "' mol >/dev/null 2>errors";
    EXPECT_EQ(std::system(command.c_str()), 0) << readFile(dir.path / "errors");
    EXPECT_TRUE(readFile(dir.path / "MOL.inc") == whole) << linked;
    // Each of these calls was answered EINTR once (and made again, as the include shows).
    std::ifstream trace(dir.path / "trace");
    std::vector<std::string> injected;
    for (std::string line; std::getline(trace, line);) {
      if (!line.ends_with("(INJECTED)")) continue;
      const std::size_t name = line.find_first_not_of(' ', line.find(' '));  // after the pid
      std::string call = line.substr(name, line.find('(') - name);
      // The C library's rename is one of three calls, by the system's age and processor.
      if (call.starts_with("rename")) call = "rename";
      injected.push_back(call);
    }
    const std::vector<std::string> interrupted =
        linked ? std::vector<std::string>{"lseek", "ftruncate", "fstatfs"}
               : std::vector<std::string>{"fstatfs", "flock", "fchmod", "linkat", "rename"};
    for (const std::string& call : interrupted) {
      EXPECT_NE(std::find(injected.begin(), injected.end(), call), injected.end())
          << call << (linked ? ", written in place" : ", replaced");
    }
  }
}

// An overlay's merged view holds the data file, and the include file is a link into its
// lower directory: the same file, refused with 55. Needs the right to mount.
TEST(NothingLost, AnIncludeLinkedIntoAnOverlaysLowerDirectoryIsRefused) {
  SKIP_UNLESS_LINUX_PROGRAM("overlay mounts");
  TempDir dir;
  for (const char* sub : {"lower", "upper", "work", "merged"}) fs::create_directory(dir.path / sub);
  const std::string data = readFile(kMolecules / "CAFFEINE.dat");
  writeFile(dir.path / "lower" / "MOL.dat", data);
  const std::string mount =
      "mount -t overlay overlay -o lowerdir=" + (dir.path / "lower").string() +
      ",upperdir=" + (dir.path / "upper").string() + ",workdir=" + (dir.path / "work").string() +
      " " + (dir.path / "merged").string() + " 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "cannot mount an overlay here";
  fs::create_symlink(dir.path / "lower" / "MOL.dat", dir.path / "merged" / "MOL.inc");
  const RunResult run = runSphergen({.args = {"mol"}, .dir = dir.path / "merged"});
  EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::FileAlreadyOpen)) << run.errors;
  EXPECT_TRUE(readFile(dir.path / "lower" / "MOL.dat") == data);
  EXPECT_TRUE(readFile(dir.path / "merged" / "MOL.dat") == data);
  std::system(("umount " + (dir.path / "merged").string()).c_str());
}

// A symbolic link from the include file to the null device: whole blocks, not a request
// per byte. Counted by strace where it can trace.
TEST(NothingLost, TheNullDeviceTakesBlocks) {
  SKIP_UNLESS_LINUX_PROGRAM("it counts system calls with strace");
  TempDir dir;
  writeFile(dir.path / "MOL.dat", readFile(kMolecules / "PROTEIN.dat"));
  fs::create_symlink("/dev/null", dir.path / "MOL.inc");
  const std::string command = "cd '" + dir.path.string() +
                              "' && ASAN_OPTIONS=detect_leaks=0 strace -o trace -e trace=write '" +
                              sphergenBinary().string() + "' mol >/dev/null 2>&1";
  if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream trace(dir.path / "trace");
  int writes = 0;
  for (std::string line; std::getline(trace, line);) writes += line.starts_with("write(");
  // The console's lines and about 1.5 MB of include file in blocks of 64 KiB (the
  // sanitizers, when they run, tell nothing unless they find a fault).
  EXPECT_LT(writes, 40);
  EXPECT_GT(writes, 20);
  EXPECT_TRUE(fs::is_symlink(dir.path / "MOL.inc"));
}

}  // namespace
}  // namespace sg::test
