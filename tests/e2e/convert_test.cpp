// Whole conversions through the built binary: data files in, include files and console
// text out, compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

// Runs the converter on data files placed in temporary directories and checks the exit status, the
// console text and the include file left behind. Small inputs are compared with stored results or
// with text built in the test; for the large molecules only the line layout, the texture counts
// and the extents are checked. The tests share only constants and the line splitter, and their
// runs write in a TempDir instead of the fixture folders. The names typed often differ in case
// from the files on disk, so many conversions also exercise the matching of names regardless of
// case.
const fs::path kFixtures = SPHERGEN_FIXTURES;
const fs::path kMolecules = SPHERGEN_MOLECULES;

// Only the pair CR LF ends a line here; a lone CR or LF stays inside its line and shows up in a
// comparison. Text that ends with CR LF yields no extra empty line, and empty text yields no
// lines. A last piece without its line end gets a visible mark, so "a" and "a\r\n" give different
// results.
std::vector<std::string> splitCrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The base also gives the name expected in the progress line and for the include file, which the
// program forms in capitals whatever the case of the typed name.
struct Golden {
  const char* fixture;  // folder under the fixtures
  const char* base;     // NAME of NAME.dat / NAME.inc there
  const char* typed;    // what the user types
};

TEST(Conversion, IncludeFilesMatchTheirExpectedBytes) {
  const std::vector<Golden> cases{
      {"worked", "TEST", "test"},   // one atom: the whole 13-line file
      {"empty", "EMPTY", "Empty"},  // no atom line: the 11-line file
      {"types", "TYPES", "types"},  // slot 10 and 11 as molo1, type 0 as molo0 only
      {"wide", "WIDE", "wide"},     // a count of 1000, %-forms and the exponential form
  };
  for (const Golden& c : cases) {
    TempDir dir;
    fs::copy_file(kFixtures / c.fixture / (std::string(c.base) + ".dat"),
                  dir.path / (std::string(c.base) + ".dat"));
    const RunResult run = runSphergen({.args = {c.typed}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 0) << c.fixture;
    EXPECT_EQ(run.output, "Processing file: " + std::string(c.base) + "\r\n") << c.fixture;
    const std::string expected = readFile(kFixtures / c.fixture / (std::string(c.base) + ".inc"));
    const std::string actual = readFile(dir.path / (std::string(c.base) + ".inc"));
    // The comparison by lines comes first because its failure message points to the differing
    // line; the one on whole strings then settles the exact bytes.
    EXPECT_EQ(splitCrLfLines(actual), splitCrLfLines(expected)) << c.fixture;
    EXPECT_EQ(actual, expected) << c.fixture;
  }
}

TEST(Conversion, AnExistingLongerIncludeFileIsReplacedWhole) {
  TempDir dir;
  fs::copy_file(kFixtures / "worked" / "TEST.dat", dir.path / "test.dat");
  // The 5000 bytes are far more than the new contents, so a file overwritten without being cut to
  // length would still end in x's. The name in small letters must be reused, which is why no
  // TEST.inc may appear beside it.
  writeFile(dir.path / "test.inc", std::string(5000, 'x'));
  const RunResult run = runSphergen({.args = {"test"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(readFile(dir.path / "test.inc"), readFile(kFixtures / "worked" / "TEST.inc"));
  EXPECT_FALSE(fs::exists(dir.path / "TEST.inc"));
}

TEST(Conversion, OverflowOnTheTenthAtomLineKeepsTheNineLinesBefore) {
  TempDir dir;
  std::string data = "title\r\n";
  std::string expected = "// Input FIle: OVER.DAT\r\n\r\n";
  // Coordinates are scaled by 0.01 and the radius by 10, so x = 300 becomes 3.000 and 0.1 becomes
  // 1.0000. Stopping at 9 keeps every x to one digit before the point, so the fixed run of blanks
  // in the expected text fits each line.
  for (int i = 1; i <= 9; ++i) {
    data += "atomlocation(" + std::to_string(i * 100) + ",0,0,0.1,0,0,0,1,\r\n";
    expected += "object { sphere {<    " + std::to_string(i) +
                ".000     0.000     0.000>   1.0000} texture { molo1 }} \r\n";
  }
  // 1E400 is beyond even the double range, so the tenth atom fails at its first value. The valid
  // atom after it would add another object line if the run went on.
  data += "atomlocation(1E400,0,0,0.1,0,0,0,1,\r\natomlocation(1,0,0,0.1,0,0,0,1,\r\n";
  writeFile(dir.path / "OVER.dat", data);
  const RunResult run = runSphergen({.args = {"over"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::Overflow));
  EXPECT_EQ(run.output,
            "Processing file: OVER\r\n\r\nOverflow in module SPHERGEN at address 1200:0011\r\n");
  // The lines finished before the failure must reach the disk, with no part of the tenth atom and
  // none of the closing counts and extents.
  EXPECT_EQ(readFile(dir.path / "OVER.inc"), expected);
}

TEST(Conversion, TypeMismatchNamesTheValueThatFailed) {
  TempDir dir;
  // The suffix % asks for a whole number, which 1.5 is not. It stands at value 8, and the last
  // digit of the reported address follows the value: 1200:0018 here, 1200:0011 for the first value
  // in the overflow test.
  writeFile(dir.path / "T.dat", "atomlocation(1,2,3,4,5,6,7,1.5%,\r\n");
  const RunResult run = runSphergen({.args = {"t"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::TypeMismatch));
  EXPECT_EQ(run.output,
            "Processing file: T\r\n\r\nType mismatch in module SPHERGEN at address 1200:0018\r\n");
  // The header and its blank line are written before an atom is handled, so they remain even when
  // the first atom fails.
  EXPECT_EQ(readFile(dir.path / "T.inc"), "// Input FIle: T.DAT\r\n\r\n");
}

const std::vector<std::string> kBannerCommon{"SPHERGEN.   Version: A0.10", "--------"};

TEST(Banners, EmptyNameShowsUsageAndEndsNormally) {
  // The arguments are joined with blanks and trimmed at the ends, so all three lists come to an
  // empty name. The first is spelled with its type because the loop deduces the element type from
  // it; bare braces alone would not compile.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"   "}, {"", " "}}) {
    TempDir dir;
    const RunResult run = runSphergen({.args = args, .dir = dir.path});
    if (testingWindowsProgram() && !args.empty()) {
      // Windows hands over its command line as typed: an empty or blank argument comes in
      // quotes, and a name holding '"' is a bad file name.
      EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::BadFileName));
      EXPECT_TRUE(run.output.starts_with("Processing file: \"")) << run.output;
      continue;
    }
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, withCrLf("SPHERGEN.   Version: A0.10\n--------\n"
                                   "extracts atom data from files created by MOLO\n"
                                   "exports it to POV format INCLUDE files\n\n"
                                   "Syntax:   SPHERGEN <MOLO dat file>\n"
                                   "          do not specify suffix\n"));
    EXPECT_TRUE(fs::is_empty(dir.path));
  }
}

// The banner on standard output, as ever (its line 3 reads "extracts to atom data", unlike
// the other banner's), and on standard error one line that says what was refused and what
// to type instead.
TEST(Banners, NameWithFullStopIsRefusedAndNothingIsOpened) {
  struct Case {
    std::vector<std::string> args;
    std::string errors;
  };
  const std::string refused = "sphergen: NAME ";
  // The advice depends on where the full stop stands. A suffix is dropped, and a "." directory is
  // left out, so "./sub/./test" becomes sub/test. A directory such as "../dir" or "a.b" cannot be
  // written without its full stop, so the user is sent there with cd first. When both faults
  // occur, both are named but one command cures them, with quotes if the directory holds a blank.
  // A bare "." leaves no name to suggest.
  const std::vector<Case> cases{
      {{"test.dat"},
       refused +
           "\"test.dat\" refused: NAME is given without a suffix (here \".dat\"); type instead: "
           "sphergen test\n"},
      {{"Caffeine.DAT"},
       refused + "\"Caffeine.DAT\" refused: NAME is given without a suffix (here \".DAT\"); type "
                 "instead: sphergen Caffeine\n"},
      {{"sub/test.dat"},
       refused + "\"sub/test.dat\" refused: NAME is given without a suffix (here \".dat\"); type "
                 "instead: sphergen sub/test\n"},
      {{"./test"},
       refused +
           "\"./test\" refused: NAME may hold no \".\" (here in its directory \".\"); name the "
           "directory without it: sphergen test\n"},
      {{"./sub/./test"},
       refused +
           "\"./sub/./test\" refused: NAME may hold no \".\" (here in its directory \"./sub/.\"); "
           "name the directory without it: sphergen sub/test\n"},
      {{"../dir/peptide"},
       refused + "\"../dir/peptide\" refused: NAME may hold no \".\" (here in its directory "
                 "\"../dir\"); cd there first: cd ../dir && sphergen peptide\n"},
      {{"a.b/c"},
       refused +
           "\"a.b/c\" refused: NAME may hold no \".\" (here in its directory \"a.b\"); cd there "
           "first: cd a.b && sphergen c\n"},
      {{"my mols/x.y/c.dat"},
       refused +
           "\"my mols/x.y/c.dat\" refused: NAME is given without a suffix (here \".dat\") and "
           "may hold no \".\" (here in its directory \"my mols/x.y\"); cd there first: cd "
           "'my mols/x.y' && sphergen c\n"},
      {{"  test.dat", " "},
       refused +
           "\"test.dat\" refused: NAME is given without a suffix (here \".dat\"); type instead: "
           "sphergen test\n"},
      {{"."},
       refused +
           "\".\" refused: its file name begins with \".\"; rename the data file to NAME.dat, "
           "with a NAME that holds no \".\"\n"},
  };
  for (const Case& c : cases) {
    const std::string name = c.args.front();
    TempDir dir;
    // This file makes a wrongly accepted name visible: if "test.dat" were converted after all, an
    // include file would appear and the count of directory entries below would be 2 instead of 1.
    writeFile(dir.path / "test.dat", "atomlocation(1,2,3,4,5,6,7,8,\r\n");
    const RunResult run = runSphergen({.args = c.args, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 2) << name;
    EXPECT_EQ(run.output, withCrLf("SPHERGEN.   Version: A0.10\n--------\n"
                                   "extracts to atom data from files created by MOLO\n"
                                   "exports it to POV format INCLUDE files\n\n"
                                   "Syntax:   SPHERGEN <MOLO dat file>\n"
                                   "Error:   do not specify suffix\n"))
        << name;
    EXPECT_EQ(run.errors, c.errors) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << name;
  }

  // What the line says to type converts the file: run by /bin/sh, which finds the program
  // by its name on PATH, as a Linux shell does.
  if (testingWindowsProgram()) GTEST_SKIP() << "Linux only: the advice is run by /bin/sh";
  TempDir dir;
  // The working directory lies beside mol.v2, so the data file can only be named through "..",
  // which calls for the cd form of the advice.
  fs::create_directories(dir.path / "work");
  fs::create_directories(dir.path / "mol.v2");
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "mol.v2" / "caffeine.dat");
  const RunResult run = runSphergen({.args = {"../mol.v2/caffeine.dat"}, .dir = dir.path / "work"});
  // 16 is the length of "cd there first: ", so what remains is the command itself: cd ../mol.v2 &&
  // sphergen caffeine.
  const std::string typeInstead = run.errors.substr(run.errors.find("cd there first: ") + 16);
  // The command starts in the same directory as the refused run, because its cd is relative to it.
  const RunResult typed = runProgram(
      "/bin/sh",
      {.args = {"-c", typeInstead},
       .dir = dir.path / "work",
       .environment = {"PATH=" + sphergenBinary().parent_path().string() + ":/usr/bin:/bin"}});
  EXPECT_EQ(typed.exitStatus, 0) << typeInstead << typed.errors;
  EXPECT_EQ(typed.output, "Processing file: CAFFEINE\r\n");
  EXPECT_TRUE(fs::exists(dir.path / "mol.v2" / "CAFFEINE.inc"));
}

// The atoms of the count lines add up to the total, for example 4 + 8 + 10 + 2 = 24 for caffeine.
// A count of more than three digits does not fit its field and is printed with a leading %, as in
// %3924.
struct Molecule {
  const char* file;
  std::size_t atoms;
  std::vector<std::string> countLines;
};

TEST(Molecules, RealStructuresConvertCompletely) {
  const std::vector<Molecule> molecules{
      {"CAFFEINE",
       24,
       {"// texture molo1  =   4 atoms", "// texture molo2  =   8 atoms",
        "// texture molo3  =  10 atoms", "// texture molo4  =   2 atoms"}},
      {"PEPTIDE",
       491,
       {"// texture molo1  = 144 atoms", "// texture molo2  =  65 atoms",
        "// texture molo3  = 250 atoms", "// texture molo4  =  32 atoms"}},
      {"PROTEIN",
       22194,
       {"// texture molo1  = %3924 atoms", "// texture molo2  = %14016 atoms",
        "// texture molo3  = %4076 atoms", "// texture molo4  = 162 atoms",
        "// texture molo5  =   4 atoms", "// texture molo6  =   6 atoms",
        "// texture molo7  =   6 atoms"}},
  };
  for (const Molecule& m : molecules) {
    TempDir dir;
    fs::create_directory(dir.path / "molecules");
    fs::copy_file(kMolecules / (std::string(m.file) + ".dat"),
                  dir.path / "molecules" / (std::string(m.file) + ".dat"));
    const RunResult run =
        runSphergen({.args = {"molecules/" + std::string(m.file)}, .dir = dir.path});
    ASSERT_EQ(run.exitStatus, 0) << m.file << "\n" << run.output;
    const std::vector<std::string> lines =
        splitCrLfLines(readFile(dir.path / "molecules" / (std::string(m.file) + ".inc")));
    // Eleven lines do not depend on the data: the header and a blank line before the atoms, then a
    // blank line, four comment lines holding only "//", three lines of extents and the radius
    // line. Caffeine has 24 + 11 + 4 = 39. This must be an ASSERT, since the indexing below relies
    // on the length.
    ASSERT_EQ(lines.size(), m.atoms + 11 + m.countLines.size()) << m.file;
    EXPECT_EQ(lines[0], "// Input FIle: MOLECULES/" + std::string(m.file) + ".DAT");
    for (std::size_t i = 2; i < 2 + m.atoms; ++i) {
      // 78 characters include the blank at the end and hold for texture numbers of one digit. A
      // value too wide for its field would make the line longer. ASSERT stops at the first bad
      // line instead of repeating the message for thousands of atoms.
      ASSERT_EQ(lines[i].size(), 78U) << m.file << " line " << i + 1 << ": " << lines[i];
      ASSERT_TRUE(lines[i].starts_with("object { sphere {<")) << lines[i];
    }
    // The counts follow the two header lines, the atoms, a blank line and a "//" line, so for
    // caffeine they are at indexes 28 to 31.
    const std::vector<std::string> counts(
        lines.begin() + static_cast<long>(m.atoms) + 4,
        lines.begin() + static_cast<long>(m.atoms + 4 + m.countLines.size()));
    EXPECT_EQ(counts, m.countLines) << m.file;
  }
}

TEST(Molecules, CaffeineExtentsIncludeZero) {
  TempDir dir;
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir.path / "CAFFEINE.dat");
  ASSERT_EQ(runSphergen({.args = {"caffeine"}, .dir = dir.path}).exitStatus, 0);
  // Lines are counted from the end, where the layout is fixed whatever the number of atoms: the
  // last is "//", the radius is second from last, and Z, Y and X are fourth, fifth and sixth.
  const std::vector<std::string> lines = splitCrLfLines(readFile(dir.path / "CAFFEINE.inc"));
  // All x are positive and all z negative, so Xmin and Zmax stay at their start, 0.
  EXPECT_TRUE(lines[lines.size() - 6].starts_with("//   Xmin   =    0.0000     Xmax =   10.7760"));
  EXPECT_TRUE(lines[lines.size() - 4].ends_with("Zmax =    0.0000"));
  // Unlike the coordinates, the smallest radius does not start from 0; it is the smallest one
  // found in the data.
  EXPECT_EQ(lines[lines.size() - 2], "//  Radius  =    1.2000 to    1.7000");
}

TEST(FileNames, OnlyTheNamedFilesAreReadAndWritten) {
  // Names longer than the 8.3 form would shape to TEST.DAT and TEST.INC, but are not those
  // files: the backup is not read, and the long-named file is not overwritten.
  TempDir dir;
  writeFile(dir.path / "test.dat~", "atomlocation(1,2,3,4,5,6,7,8,\r\n");
  writeFile(dir.path / "test.include", "keep me");
  RunResult run = runSphergen({.args = {"test"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::FileNotFound));
  EXPECT_FALSE(fs::exists(dir.path / "TEST.inc"));

  // With a real match present under another mixture of cases, the same command succeeds, which
  // shows that the first run failed only because of the longer suffix.
  fs::copy_file(kFixtures / "worked" / "TEST.dat", dir.path / "Test.Dat");
  run = runSphergen({.args = {"test"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(readFile(dir.path / "TEST.inc"), readFile(kFixtures / "worked" / "TEST.inc"));
  // An existing include file is reused whatever its case, so this checks that test.include is not
  // mistaken for one.
  EXPECT_EQ(readFile(dir.path / "test.include"), "keep me");
}

}  // namespace
}  // namespace sg::test
