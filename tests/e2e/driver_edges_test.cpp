// The converter's edges as a user meets them: the line on standard error that says why a
// run failed, the warning for a data file with Unix line ends, and the two options.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "services/files/channels.h"
#include "support/harness.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = SPHERGEN_FIXTURES;
const fs::path kMolecules = SPHERGEN_MOLECULES;

// The numbered report of a failed run as standard output shows it after the progress line.
std::string reportAfter(const std::string& base, const std::string& message,
                        const std::string& address) {
  return "Processing file: " + base + "\r\n\r\n" + message + " in module SPHERGEN at address " +
         address + "\r\n";
}

// sphergen run by the shell with `redirection` applied, for what the harness has no option for.
RunResult runRedirected(const fs::path& dir, const std::vector<std::string>& args,
                        const std::string& redirection) {
  std::vector<std::string> words{"-c", "exec \"$0\" \"$@\" " + redirection,
                                 sphergenBinary().string()};
  words.insert(words.end(), args.begin(), args.end());
  return runProgram("/bin/sh", {.args = words, .dir = dir});
}

std::string atomLine(int x, const std::string& type) {
  return "atomlocation(" + std::to_string(x) + ",-225,0,0.17,0,0,0," + type + ",\r\n";
}

struct LineFailure {
  const char* what;
  std::string data;  // T.dat
  ErrorCode code;
  const char* message;
  const char* address;
  std::string stderrLine;
};

TEST(StandardError, AFailureWhileALineIsHandledNamesTheLineAndTheValue) {
  std::string manyTypes = "types\r\n";
  for (int type = 1; type <= 32768; ++type) manyTypes += atomLine(1, std::to_string(type));
  // Lines of 60 to 70 bytes: the line that fails is read across a block's end, the ones
  // before it both within and across.
  std::string acrossBlocks;
  for (int i = 1; i <= 39; ++i)
    acrossBlocks +=
        "atomlocation(" + std::to_string(1000 * i) + ".25,-225.5,17.75,0.17,0,0,0,6,\r\n";
  acrossBlocks += "atomlocation(1E400,0,0,0.1,0,0,0,1,\r\n";
  const std::vector<LineFailure> cases{
      {"value 4 beyond the single range on line 12",
       "title\r\n\r\nno atom here\r\n" + atomLine(1, "6") + atomLine(2, "6") + atomLine(3, "6") +
           atomLine(4, "6") + atomLine(5, "6") + atomLine(6, "6") + atomLine(7, "6") +
           "remark\r\n" + "atomlocation(1,2,3,1E38,5,6,7,8,\r\n" + atomLine(9, "6"),
       ErrorCode::Overflow, "Overflow", "1200:0014",
       "sphergen: T.dat line 12, value 4 of the atom: the number is too large: beyond ±3.4 × 10^37, "
       "which scaled by 10 is beyond ±3.4 × 10^38 (error 6)\n"},
      {"value 1 beyond the double range on line 40", acrossBlocks, ErrorCode::Overflow, "Overflow",
       "1200:0011",
       "sphergen: T.dat line 40, value 1 of the atom: the number is too large: beyond ±3.4 × 10^40, "
       "which scaled by 0.01 is beyond ±3.4 × 10^38 (error 6)\n"},
      {"a type suffix that does not fit", "x\r\natomlocation(1,2,3,4,5,6,7,1.5%,\r\n",
       ErrorCode::TypeMismatch, "Type mismatch", "1200:0018",
       "sphergen: T.dat line 2, value 8 of the atom: the type suffix does not fit the number (% takes whole "
       "numbers from -32768 to 32767, & whole numbers within 32 bits) (error 13)\n"},
      {"a line too long",
       atomLine(1, "6") + atomLine(2, "6") + std::string(33000, 'x') + "\r\n" + atomLine(3, "6"),
       ErrorCode::IllegalFunctionCall, "Illegal function call", "1000:0070",
       "sphergen: T.dat line 3: the line is longer than 32,766 characters (error 5)\n"},
      {"one type more than the table counts", manyTypes, ErrorCode::Overflow, "Overflow",
       "1300:0010",
       "sphergen: T.dat line 32769: a 32,768th distinct atom type; at most 32,767 types are counted (error 6)\n"},
  };
  for (const LineFailure& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writeFile(dir.path / "T.dat", c.data);
    const RunResult run = runSphergen({.args = {"t"}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, reportedNumber(c.code));
    EXPECT_EQ(run.output, reportAfter("T", c.message, c.address));
    EXPECT_EQ(run.errors, c.stderrLine);
  }
}

// The line on standard error names the data file as it is found on disk, whatever the case
// of the name typed, and says in plain words how large a value may be.
TEST(StandardError, AFailingLineNamesTheDataFileAsFoundOnDisk) {
  struct Case {
    const char* file;  // the data file, below the working directory
    const char* typed;
    const char* line;  // its second line
    const char* address;
    std::string stderrLine;
  };
  const std::vector<Case> cases{
      {"bade.dat", "bade", "atomlocation(1,2,3,1E38,0,0,0,6,", "1200:0014",
       "sphergen: bade.dat line 2, value 4 of the atom: the number is too large: beyond "
       "±3.4 × 10^37, which scaled by 10 is beyond ±3.4 × 10^38 (error 6)\n"},
      {"Mol/bAdE.dat", "mol/BADE", "atomlocation(9e40,2,3,0.1,0,0,0,6,", "1200:0011",
       "sphergen: Mol/bAdE.dat line 2, value 1 of the atom: the number is too large: beyond "
       "±3.4 × 10^40, which scaled by 0.01 is beyond ±3.4 × 10^38 (error 6)\n"},
      {"bade.dat", "BADE", "atomlocation(1,2,3,0.1,0,0,0,4E38,", "1200:0018",
       "sphergen: bade.dat line 2, value 8 of the atom: the number is too large: beyond "
       "±3.4 × 10^38 (error 6)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    fs::create_directories((dir.path / c.file).parent_path());
    writeFile(dir.path / c.file, "title\r\n" + std::string(c.line) + "\r\n");
    const RunResult run = runSphergen({.args = {c.typed}, .dir = dir.path});
    std::string formed = c.typed;
    for (char& ch : formed) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::Overflow));
    EXPECT_EQ(run.output, reportAfter(formed, "Overflow", c.address));
    EXPECT_EQ(run.errors, c.stderrLine);
  }
}

struct FileFailure {
  const char* what;
  std::string data;  // the data file, F.dat; none when empty
  long fileSizeLimit;
  ErrorCode code;
  const char* message;
  const char* address;
  const char* linePrefix;  // how standard error's line begins
};

TEST(StandardError, AFailureOfAFileSaysWhatWasDoneAndEndsWithItsNumber) {
  std::string atoms = "title\r\n";
  for (int i = 1; i <= 2000; ++i) atoms += atomLine(i, "6");
  // The first object line that does not fit into the include file's first block is the one
  // whose write fails: after the header's two lines, the atom on the data file's line
  // (whole lines in the block) - 2 + 1, behind the title.
  TempDir whole;
  writeFile(whole.path / "F.dat", atoms);
  const RunResult full = runSphergen({.args = {"f"}, .dir = whole.path});
  ASSERT_EQ(full.exitStatus, 0);
  const std::string firstBlock = readFile(whole.path / "F.inc").substr(0, kFileBlockSize);
  long wholeLines = 0;
  for (std::size_t at = firstBlock.find("\r\n"); at != std::string::npos;
       at = firstBlock.find("\r\n", at + 2)) {
    ++wholeLines;
  }
  const std::string failingLine =
      "sphergen: F.dat line " + std::to_string(wholeLines - 2 + 2) + ": ";
  const std::vector<FileFailure> cases{
      {"a missing data file", "", -1, ErrorCode::FileNotFound, "File not found", "1000:0040",
       "sphergen: "},
      {"the include file's writing on a line", atoms, 0, ErrorCode::DiskFull, "Disk full",
       "1400:0020", failingLine.c_str()},
      {"the include file's last block at the end", atomLine(1, "6"), 0, ErrorCode::DiskFull,
       "Disk full", "1000:0080", "sphergen: closing the files: "},
  };
  for (const FileFailure& c : cases) {
    SCOPED_TRACE(c.what);
    // A full medium is made with a file size limit (ulimit -f), which only Linux has: the
    // Windows program meets only the missing data file.
    if (c.fileSizeLimit >= 0 && testingWindowsProgram()) continue;
    TempDir dir;
    if (!c.data.empty()) writeFile(dir.path / "F.dat", c.data);
    const RunResult run =
        runSphergen({.args = {"f"}, .dir = dir.path, .fileSizeLimit = c.fileSizeLimit});
    EXPECT_EQ(run.exitStatus, reportedNumber(c.code));
    EXPECT_EQ(run.output, reportAfter("F", c.message, c.address));
    // The reason's words come from the file layer where it noted them; the place and the
    // number are the run's own.
    const std::string suffix = " (error " + std::to_string(reportedNumber(c.code)) + ")\n";
    EXPECT_TRUE(run.errors.starts_with(c.linePrefix)) << run.errors;
    EXPECT_TRUE(run.errors.ends_with(suffix)) << run.errors;
    EXPECT_GT(run.errors.size(), std::string(c.linePrefix).size() + suffix.size() + 10)
        << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    if (c.data.empty()) {
      EXPECT_NE(run.errors.find("F.dat"), std::string::npos) << run.errors;
    }
  }
}

TEST(StandardError, ACleanRunSaysNothingThere) {
  TempDir dir;
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "CAFFEINE.dat");
  const RunResult run = runSphergen({.args = {"caffeine"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errors, "");
}

TEST(StandardError, AClosedStandardErrorChangesNothingElse) {
  const std::vector<std::string> inputs{
      readFile(kMolecules / "CAFFEINE.dat"),                                   // a clean run
      "x\r\n" + atomLine(1, "6") + "atomlocation(1E400,0,0,0.1,0,0,0,1,\r\n",  // a failed one
      "atomlocation(1,2,3,4,5,6,7,8,\natomlocation(1,2,3,4,5,6,7,8,\n",        // one that warns
  };
  for (const std::string& data : inputs) {
    TempDir open, closed;
    writeFile(open.path / "M.dat", data);
    writeFile(closed.path / "M.dat", data);
    const RunResult reference = runSphergen({.args = {"m"}, .dir = open.path});
    const RunResult run = runRedirected(closed.path, {"m"}, "2>&-");
    EXPECT_EQ(run.exitStatus, reference.exitStatus);
    EXPECT_EQ(run.output, reference.output);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(readFile(closed.path / "M.inc"), readFile(open.path / "M.inc"));
  }
}

// The warning for data file `dat` (as found on disk) named in the command as `file`, for
// `lines` lines.
std::string lineEndWarning(const std::string& dat, const std::string& file,
                           const std::string& lines) {
  return "sphergen: warning: " + lines + " of " + dat +
         (lines.starts_with("1 ") ? " holds" : " hold") +
         " line feeds without a CR before them: the file has Unix line ends, but only a CR ends a line, so its "
         "lines were read run together and atoms may be missing; convert it with: sed -i 's/$/\\r/' " +
         file + " (or: unix2dos " + file + ")\n";
}

TEST(UnixLineEnds, AFileWithUnixLineEndsIsConvertedAsBeforeAndWarnedAbout) {
  TempDir dir;
  // One line, as only a CR ends one: its values are cut after its last "(".
  writeFile(dir.path / "LF.dat",
            "atomlocation(150,-225,0,0.17,0,0,0,6,\natomlocation(1,2,3,4,5,6,7,8,\n");
  const RunResult run = runSphergen({.args = {"lf"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output, "Processing file: LF\r\n");
  EXPECT_EQ(run.errors, lineEndWarning("LF.dat", "LF.dat", "1 line"));
  EXPECT_EQ(
      readFile(dir.path / "LF.inc"),
      withCrLf("// Input FIle: LF.DAT\n\n"
               "object { sphere {<    0.010     0.020     0.030>  40.0000} texture { molo1 }} \n\n"
               "//\n// texture molo1  =   1 atoms\n//\n"
               "//   Xmin   =    0.0000     Xmax =    0.0100\n"
               "//   Ymin   =    0.0000     Ymax =    0.0200\n"
               "//   Zmin   =    0.0000     Zmax =    0.0300\n//\n"
               "//  Radius  =   40.0000 to   40.0000\n//\n"));
}

TEST(UnixLineEnds, TheWarningCountsTheLinesThatHeldLineFeeds) {
  TempDir dir;
  // Line 1 holds a LF, line 2 none (its LF follows the CR), line 3 begins with one.
  writeFile(dir.path / "MIX.dat", "a\nb\r\nc\r\n\nd\r\n" + atomLine(1, "6"));
  const RunResult run = runSphergen({.args = {"mix"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errors, lineEndWarning("MIX.dat", "MIX.dat", "2 lines"));

  // A file whose name begins with "-" is given so that sed does not take it for an option.
  writeFile(dir.path / "-lf.dat", "a\nb\nc\r\nd\ne\r\n");
  const RunResult dash = runSphergen({.args = {"-lf"}, .dir = dir.path});
  EXPECT_EQ(dash.exitStatus, 0);
  EXPECT_EQ(dash.errors, lineEndWarning("-lf.dat", "./-lf.dat", "2 lines"));
}

TEST(UnixLineEnds, TheSuggestedCommandNamesTheFileRelativeToTheWorkingDirectoryWhenBelowIt) {
  // The working directory is top/work; the data file lies in it, below it, in a directory
  // whose name begins with the working directory's own, or beside it. Each part of a name
  // on the command line is shaped to eight characters and a suffix before it is matched, so
  // the top directory has a short name of its own: the temporary directories' names all
  // begin with the same eight.
  char top[32];
  std::snprintf(top, sizeof top, "/tmp/sg%06x", static_cast<unsigned>(::getpid()) & 0xFFFFFFu);
  const fs::path dir = top;
  fs::remove_all(dir);
  const fs::path work = dir / "work";
  struct Case {
    fs::path file;      // where the data file lies
    std::string given;  // the name on the command line
    std::string shown;  // the file in the suggested command
  };
  const Case cases[] = {
      {work / "LF.dat", "lf", "LF.dat"},
      {work / "sub" / "LF.dat", "sub/lf", "sub/LF.dat"},
      {work / "sub" / "deep" / "LF.dat", "sub/deep/lf", "sub/deep/LF.dat"},
      {dir / "workshop" / "LF.dat", (dir / "workshop" / "lf").string(),
       (dir / "workshop" / "LF.dat").string()},
      {dir / "LF.dat", (dir / "lf").string(), (dir / "LF.dat").string()},
  };
  for (const Case& c : cases) {
    fs::create_directories(work);
    fs::create_directories(c.file.parent_path());
    writeFile(c.file, "a\nb\r\n");
    const RunResult run = runSphergen({.args = {c.given}, .dir = work});
    EXPECT_EQ(run.exitStatus, 0) << c.given;
    // The Windows build names a file outside the working directory with its drive.
    const std::string shown =
        testingWindowsProgram() && c.shown.starts_with('/') ? currentDrive() + c.shown : c.shown;
    EXPECT_EQ(run.errors, lineEndWarning(c.shown, shown, "1 line")) << c.given;
    fs::remove(c.file);
  }
  fs::remove_all(dir);
}

TEST(UnixLineEnds, TheWarningComesBeforeTheErrorLine) {
  // Over 32 KiB with no CR: one line, too long.
  std::string data;
  while (data.size() < 40000) data += "atomlocation(150,-225,0,0.17,0,0,0,6,\n";
  TempDir dir;
  writeFile(dir.path / "BIG.dat", data);
  const RunResult run = runSphergen({.args = {"big"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::IllegalFunctionCall));
  EXPECT_EQ(run.output, reportAfter("BIG", "Illegal function call", "1000:0070"));
  EXPECT_EQ(run.errors,
            lineEndWarning("BIG.dat", "BIG.dat", "1 line") +
                "sphergen: BIG.dat line 1: the line is longer than 32,766 characters (error 5)\n");
}

TEST(UnixLineEnds, TheSuggestedCommandConvertsTheFileFoundOnDisk) {
  SKIP_UNLESS_LINUX_PROGRAM(
      "the command is a POSIX shell's, and Windows hands over a name with a blank in quotes");
  // The file's own name differs in case from the one formed, and holds a blank.
  std::string unix;
  for (const char c : readFile(kMolecules / "CAFFEINE.dat")) {
    if (c != '\r') unix.push_back(c);
  }
  TempDir dir;
  writeFile(dir.path / "caf lf.dat", unix);
  const RunResult warned = runSphergen({.args = {"caf lf"}, .dir = dir.path});
  EXPECT_EQ(warned.exitStatus, 0);
  // The lines run together, so the values are cut from the title's text: the first has no
  // digit, which the values' warning says after the line ends'.
  const std::string lineEnds = lineEndWarning("caf lf.dat", "'caf lf.dat'", "1 line");
  ASSERT_EQ(warned.errors,
            lineEnds +
                "sphergen: warning: 1 line held a value without a digit; the first, line 1, value "
                "1 (x) \"H 10 C 8 N 4 O 2)\\nfields: x y z [angstro...\", was read as 0\n");

  const std::string command =
      std::regex_replace(lineEnds, std::regex("^.*convert it with: (.*) \\(or: .*\n$"), "$1");
  const RunResult converted = runProgram("/bin/sh", {.args = {"-c", command}, .dir = dir.path});
  ASSERT_EQ(converted.exitStatus, 0) << command << "\n" << converted.errors;
  const RunResult run = runSphergen({.args = {"caf lf"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.errors, "");

  TempDir original;
  fs::copy_file(kMolecules / "CAFFEINE.dat", original.path / "CAFFEINE.dat");
  ASSERT_EQ(runSphergen({.args = {"caffeine"}, .dir = original.path}).exitStatus, 0);
  const std::string expected = readFile(original.path / "CAFFEINE.inc");
  const std::string actual = readFile(dir.path / "CAF LF.inc");
  // All but the header line, which names the data file.
  EXPECT_EQ(actual.substr(actual.find("\r\n")), expected.substr(expected.find("\r\n")));
}

TEST(ConverterOptions, HelpAndVersionPrintTheirTextAndTouchNoFile) {
  TempDir dir;
  writeFile(dir.path / "--help.dat", atomLine(1, "6"));
  const RunResult help = runSphergen({.args = {"--help"}, .dir = dir.path});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.output, readFile(kFixtures / "options" / "help.txt"));
  EXPECT_EQ(help.errors, "");

  const RunResult version = runSphergen({.args = {"--version"}, .dir = dir.path});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_TRUE(std::regex_match(version.output,
                               std::regex("sphergen A0\\.10 \\(build [0-9]+(\\.[0-9]+)*\\)\n")))
      << version.output;
  EXPECT_EQ(version.errors, "");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

TEST(ConverterOptions, TheirTextLostIsAFailure) {
  struct Case {
    const char* redirection;
    ErrorCode code;
    const char* reason;
  };
  for (const Case& c : {Case{">/dev/full", ErrorCode::DiskFull, "No space left on device"},
                        Case{">&-", ErrorCode::DeviceIoError, "Bad file descriptor"}}) {
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(option) + " " + c.redirection);
      TempDir dir;
      const RunResult run = runRedirected(dir.path, {option}, c.redirection);
      EXPECT_EQ(run.exitStatus, reportedNumber(c.code));
      const std::string number = " (error " + std::to_string(reportedNumber(c.code)) + ")\n";
      if (testingWindowsProgram()) {  // the reason in Windows' words
        EXPECT_TRUE(run.errors.starts_with("sphergen: cannot write to standard output: ") &&
                    run.errors.ends_with(number))
            << run.errors;
        continue;
      }
      EXPECT_EQ(run.errors,
                "sphergen: cannot write to standard output: " + std::string(c.reason) + number);
    }
  }
  TempDir dir;
  const RunResult broken =
      runSphergen({.args = {"--help"}, .dir = dir.path, .brokenPipeStdout = true});
  EXPECT_EQ(broken.exitStatus,
            reportedNumber(ErrorCode::DeviceIoError));  // not ended by SIGPIPE (141)
  if (testingWindowsProgram()) {                        // the reason in Windows' words
    EXPECT_TRUE(broken.errors.starts_with("sphergen: cannot write to standard output: ") &&
                broken.errors.ends_with(" (error 57)\n"))
        << broken.errors;
  } else {
    EXPECT_EQ(broken.errors, "sphergen: cannot write to standard output: Broken pipe (error 57)\n");
  }
}

TEST(ConverterOptions, AnyOtherWordsAreTheBaseName) {
  struct Case {
    std::vector<std::string> args;
    const char* base;
    int status;
  };
  const std::vector<Case> cases{
      {{"--helpme"}, "--HELPME", 0},  // its data file is there
      {{"--HELP"}, "--HELP", reportedNumber(ErrorCode::FileNotFound)},
      {{"--help", "x"}, "--HELP X", reportedNumber(ErrorCode::FileNotFound)},
      {{" --version"}, "--VERSION", reportedNumber(ErrorCode::BadFileName)},  // nine characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    TempDir dir;
    writeFile(dir.path / "--helpme.dat", atomLine(1, "6"));
    const RunResult run = runSphergen({.args = c.args, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, c.status);
    // Windows hands over its command line as typed: an argument with a blank in quotes.
    const std::string base = testingWindowsProgram() && c.args.front().starts_with(' ')
                                 ? "\"" + std::string(c.base).insert(0, " ") + "\""
                                 : c.base;
    EXPECT_TRUE(run.output.starts_with("Processing file: " + base + "\r\n")) << run.output;
    EXPECT_EQ(fs::exists(dir.path / "--HELPME.inc"), c.status == 0);
  }
}

}  // namespace
}  // namespace sg::test
