// sphergen-import on structure files that no reader should guess at: coordinates that are
// no number or beyond what the converter holds, values that gemmi refuses, FILEs that are
// FIFOs, devices or directories, and files larger than the limit once uncompressed. Each
// is refused with one line that names the file (and the line where there is one), status
// 1, and an earlier NAME.dat left as it was; the sound files beside them are read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kImport = programUnderTest("SPHERGEN_IMPORT_UNDER_TEST", SPHERGEN_IMPORT_BINARY);

// An ATOM record of carbon with the three 8-column coordinate fields as given.
std::string atomRecord(const std::string& x, const std::string& y, const std::string& z) {
  const auto field = [](std::string text) {
    if (text.size() < 8) text.insert(0, 8 - text.size(), ' ');
    return text;
  };
  return "ATOM      1  C1  LIG A   1    " + field(x) + field(y) + field(z) +
         "  1.00  0.00           C\n";
}

const std::string kGoodAtom = atomRecord("1.000", "2.000", "3.000");

std::string mmcif(const std::string& rows, bool altloc = false) {
  return "data_x\nloop_\n_atom_site.type_symbol\n" +
         std::string(altloc ? "_atom_site.label_alt_id\n" : "") +
         "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n" + rows;
}

// An SDF molecule in the V2000 layout of oxygen at the origin and carbon, the carbon's
// coordinate fields (columns 1-10, 11-20, 21-30) as given, with a data item.
std::string sdfV2000(const std::string& x, const std::string& y, const std::string& z) {
  const auto field = [](std::string text) {
    if (text.size() < 10) text.insert(0, 10 - text.size(), ' ');
    return text;
  };
  return "mol\n  prog\n\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
         "    0.0000    0.0000    0.0000 O   0  0\n" +
         field(x) + field(y) + field(z) + " C   0  0\n  1  2  1  0\nM  END\n> <note>\nx\n\n$$$$\n";
}

// The same in the V3000 layout; `carbon` is the carbon's atom line after "M  V30 2 C ".
std::string sdfV3000(const std::string& carbon) {
  return "mol\n  prog\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n"
         "M  V30 COUNTS 2 1 0 0 0\nM  V30 BEGIN ATOM\nM  V30 1 O 0 0 0 0\nM  V30 2 C " +
         carbon +
         "\nM  V30 END ATOM\nM  V30 BEGIN BOND\nM  V30 1 1 1 2\nM  V30 END BOND\n"
         "M  V30 END CTAB\nM  END\n$$$$\n";
}

// A MOL2 molecule of oxygen at the origin and carbon; `carbon` is the carbon's atom line
// after its id and name. The carbon is on line 9.
std::string mol2(const std::string& carbon) {
  return "@<TRIPOS>MOLECULE\nm\n 2 1 0 0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
         "      1 O1   0.0 0.0 0.0 O.3 1 RES 0.0\n      2 C1   " +
         carbon + "\n@<TRIPOS>BOND\n     1 1 2 1\n";
}

// Runs a command line of the shell in `dir` (to make an input), and fails the test if it
// fails.
void shell(const std::string& command, const fs::path& dir) {
  const RunResult made = runProgram("/bin/sh", {.args = {"-c", command}, .dir = dir});
  ASSERT_EQ(made.exitStatus, 0) << command << ": " << made.errors;
}

struct Refused {
  std::string label;
  std::string file;                           // FILE as given, in the test's directory
  std::function<void(const fs::path&)> make;  // makes it there (the directory is given)
  std::string message;                        // the whole of standard error
  std::vector<std::string> options = {};      // before FILE
};

std::function<void(const fs::path&)> writing(const std::string& name, const std::string& bytes) {
  return [name, bytes](const fs::path& dir) { writeFile(dir / name, bytes); };
}

std::string pdbLine2(const std::string& why) {
  return "sphergen-import: t.pdb line 2: the atom's " + why + "\n";
}

std::vector<Refused> refusedInputs() {
  std::vector<Refused> cases;
  // PDB: the second atom's field, as gemmi would have read it (0, 0, 0, 1, 1.2, 0, 1.5).
  const std::vector<std::pair<std::string, std::string>> pdbFields{
      {"abc", "x coordinate 'abc' is no number"},
      {"", "x coordinate is blank"},
      {"-", "x coordinate '-' is no number"},
      {"1,500", "x coordinate '1,500' is no number"},
      {"1.2.3.4.", "x coordinate '1.2.3.4.' is no number"},
      {"0x1p3", "x coordinate '0x1p3' is no number"},
      {"1.5(3)", "x coordinate '1.5(3)' is no number"},
      {"1 2", "x coordinate '1 2' is no number"},
      {"3.5e38", "x coordinate '3.5e38' is beyond ±3.4 × 10^38, the largest that sphergen holds"},
  };
  for (const auto& [field, why] : pdbFields) {
    cases.push_back({"PDB x '" + field + "'", "t.pdb",
                     writing("t.pdb", kGoodAtom + atomRecord(field, "2.000", "3.000")),
                     pdbLine2(why)});
  }
  cases.push_back({"PDB z nan", "t.pdb",
                   writing("t.pdb", kGoodAtom + atomRecord("1.000", "2.000", "nan")),
                   pdbLine2("z coordinate 'nan' is no number")});
  cases.push_back({"PDB y", "t.pdb",
                   writing("t.pdb", kGoodAtom + atomRecord("1.000", "-1e39", "3.000")),
                   pdbLine2("y coordinate '-1e39' is beyond ±3.4 × 10^38, the largest that "
                            "sphergen holds")});

  // XYZ: Open Babel reads "0x10" as 16 and "1,5" as 1; the line is the atom's own.
  const std::vector<std::pair<std::string, std::string>> xyzFields{
      {"0x10", "'0x10' is no number"},
      {"1,5", "'1,5' is no number"},
      {"1.5x", "'1.5x' is no number"},
      {"12.5(3)", "'12.5(3)' is no number"},
  };
  for (const auto& [field, why] : xyzFields) {
    cases.push_back({"XYZ '" + field + "'", "t.xyz",
                     writing("t.xyz", "2\nwater?\nO 0 0 0\nH " + field + " 0 0\n"),
                     "sphergen-import: t.xyz line 4: the atom's x coordinate " + why + "\n"});
  }
  // The second molecule, after a blank line that Open Babel passes over, and CR LF.
  cases.push_back(
      {"XYZ second molecule",
       "t.xyz",
       writing("t.xyz", "1\r\none\r\nO 0 0 0\r\n\r\n2\r\ntwo\r\nC 1 1 1\r\nC 2 2 2,5\r\n"),
       "sphergen-import: t.xyz line 8: the atom's z coordinate '2,5' is no number\n",
       {"--model", "2"}});

  // SDF/MOL and MOL2: Open Babel reads "1,5000" as 1, "0x10" as 16 and, in SDF/MOL, "abc"
  // or a blank field as 0; the carbon's own line is named.
  const std::vector<std::pair<std::string, std::string>> sdfFields{
      {"1,5000", "x coordinate '1,5000' is no number"},
      {"0x10", "x coordinate '0x10' is no number"},
      {"abc", "x coordinate 'abc' is no number"},
      {"", "x coordinate is blank"},
      {"1e39", "x coordinate '1e39' is beyond ±3.4 × 10^38, the largest that sphergen holds"},
  };
  for (const auto& [field, why] : sdfFields) {
    cases.push_back({"SDF V2000 x '" + field + "'", "t.sdf",
                     writing("t.sdf", sdfV2000(field, "2.0000", "3.0000")),
                     "sphergen-import: t.sdf line 6: the atom's " + why + "\n"});
  }
  cases.push_back({"SDF V2000 second molecule",
                   "t.mol",
                   writing("t.mol", sdfV2000("1", "2", "3") + sdfV2000("4", "5", "6,5")),
                   "sphergen-import: t.mol line 18: the atom's z coordinate '6,5' is no number\n",
                   {"--model", "2"}});
  // V3000: a blank field leaves the line short of the mapping number, past which Open
  // Babel's reader runs (and crashes); a line continued on the next is short too.
  const std::string shortV3000 =
      "the atom line lacks a field: it must have the index, the type, x, y and z and the "
      "atom-atom mapping number";
  const std::vector<std::pair<std::string, std::string>> v3000Lines{
      {"1,5000 2.0 3.0 0", "the atom's x coordinate '1,5000' is no number"},
      {"0x10 2.0 3.0 0", "the atom's x coordinate '0x10' is no number"},
      {"abc 2.0 3.0 0", "the atom's x coordinate 'abc' is no number"},
      {"nan 2.0 3.0 0", "the atom's x coordinate 'nan' is no number"},
      {" 2.0 3.0 0", shortV3000},
      {"1.0 2.0 -\nM  V30 3.0 0", shortV3000},
  };
  for (const auto& [carbon, why] : v3000Lines) {
    cases.push_back({"SDF V3000 '" + carbon + "'", "t.sdf", writing("t.sdf", sdfV3000(carbon)),
                     "sphergen-import: t.sdf line 9: " + why + "\n"});
  }
  // MOL2: fields separated by blanks; a blank field shifts the rest, and a blank line in
  // the atom section is an atom line to Open Babel.
  const std::vector<std::pair<std::string, std::string>> mol2Lines{
      {"1,5000 2.0 3.0 C.3", "x coordinate '1,5000' is no number"},
      {"0x10 2.0 3.0 C.3", "x coordinate '0x10' is no number"},
      {"abc 2.0 3.0 C.3", "x coordinate 'abc' is no number"},
      {"1.0 2.0 C.3", "z coordinate 'C.3' is no number"},
      {"", "x coordinate is blank"},
  };
  for (const auto& [carbon, why] : mol2Lines) {
    cases.push_back({"MOL2 '" + carbon + "'", "t.mol2", writing("t.mol2", mol2(carbon)),
                     "sphergen-import: t.mol2 line 9: the atom's " + why + "\n"});
  }
  std::string blankLine = mol2("1.0 2.0 3.0 C.3");
  blankLine.insert(blankLine.find("      2 C1"), "\n");
  cases.push_back({"MOL2 blank line", "t.mol2", writing("t.mol2", blankLine),
                   "sphergen-import: t.mol2 line 9: the atom's x coordinate is blank\n"});

  // mmCIF: values gemmi keeps as text, and one it throws on.
  cases.push_back({"mmCIF 1e308", "t.cif", writing("t.cif", mmcif("C 1 2 3\nC 1e308 2 3\n")),
                   "sphergen-import: t.cif line 8: the atom's x coordinate '1e308' is beyond "
                   "±3.4 × 10^38, the largest that sphergen holds\n"});
  cases.push_back({"mmCIF -1e39", "t.cif", writing("t.cif", mmcif("C 1 2 -1e39\n")),
                   "sphergen-import: t.cif line 7: the atom's z coordinate '-1e39' is beyond "
                   "±3.4 × 10^38, the largest that sphergen holds\n"});
  cases.push_back({"mmCIF label_alt_id of two", "t.cif",
                   writing("t.cif", mmcif("C A 1 2 3\nC AB 1 2 3\n", true)),
                   "sphergen-import: t.cif line 9: the atom's alternate location 'AB' is not "
                   "one character\n"});

  // MOL2: a damaged atom line whose type Open Babel cannot translate leaves it an atomic
  // number past the table (254), which is no element.
  cases.push_back({"MOL2 atomic number past the table", "t.mol2",
                   [](const fs::path& dir) {
                     std::string mol2 = readFile("/usr/share/doc/openbabel/examples/dioxin.mol2");
                     const std::string atom = "     11 C9          0.5806   -2.6351   -0.5786 C.ar";
                     ASSERT_NE(mol2.find(atom), std::string::npos);
                     mol2.replace(mol2.find(atom), atom.size(),
                                  "     11 C9          0.5806   -2.6351    2.8299   -2.2802 C.ar");
                     writeFile(dir / "t.mol2", mol2);
                   },
                   "sphergen-import: t.mol2 line 19: the element of atom '-2.28' cannot be "
                   "told\n"});

  // What FILE is: none of these may hold the import.
  cases.push_back({"FIFO without a writer",
                   "fifo",
                   [](const fs::path& dir) { shell("mkfifo fifo", dir); },
                   "sphergen-import: fifo: nothing came from it (a pipe or device read to its "
                   "end)\n",
                   {"--format", "pdb"}});
  cases.push_back({"directory",
                   "sub",
                   [](const fs::path& dir) { fs::create_directory(dir / "sub"); },
                   "sphergen-import: sub: it is a directory\n",
                   {"--format", "pdb"}});
  cases.push_back({"/dev/null",
                   "/dev/null",
                   nullptr,
                   "sphergen-import: /dev/null: nothing came from it (a pipe or device read to "
                   "its end)\n",
                   {"--format", "pdb"}});
  cases.push_back({"/dev/zero",
                   "/dev/zero",
                   nullptr,
                   "sphergen-import: /dev/zero: it is larger than 1 MiB, the limit; --max-size "
                   "raises it\n",
                   {"--format", "pdb", "--max-size", "1M"}});

  // The limit: a plain file one byte over it, and a gzip stream that unpacks to 64 MiB.
  cases.push_back({"one byte over",
                   "t.pdb",
                   writing("t.pdb", kGoodAtom + "END\n"),
                   "sphergen-import: t.pdb: it is larger than " +
                       std::to_string(kGoodAtom.size() + 3) +
                       " bytes, the limit; --max-size raises it\n",
                   {"--max-size", std::to_string(kGoodAtom.size() + 3)}});
  cases.push_back({"gzip bomb",
                   "bomb.pdb.gz",
                   [](const fs::path& dir) {
                     shell("head -c 67108864 /dev/zero | gzip -1 > bomb.pdb.gz", dir);
                   },
                   "sphergen-import: bomb.pdb.gz: it is larger than 8 MiB once uncompressed, the "
                   "limit; --max-size raises it\n",
                   {"--max-size=8M"}});
  return cases;
}

// Cases show by their labels in the test's output.
void PrintTo(const Refused& c, std::ostream* out) { *out << c.label; }

std::string caseName(const ::testing::TestParamInfo<Refused>& test) {
  std::string name;
  for (const char c : test.param.label) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name + "_" + std::to_string(test.index);
}

class RefusedInputs : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedInputs, FailWithTheirLineAndLeaveTheEarlierFile) {
  const Refused& bad = GetParam();
  TempDir dir;
  if (bad.make) bad.make(dir.path);
  const std::string earlier = "an earlier OUT.dat\r\n";
  writeFile(dir.path / "OUT.dat", earlier);
  // timeout(1) ends a run that hangs (a FIFO opened for a writer that never comes) as 124.
  std::vector<std::string> args{"20", kImport.string()};
  args.insert(args.end(), bad.options.begin(), bad.options.end());
  args.insert(args.end(), {bad.file, "OUT"});
  const RunResult imported = runProgram("/usr/bin/timeout", {.args = args, .dir = dir.path});
  EXPECT_EQ(imported.exitStatus, 1);
  EXPECT_EQ(imported.output, "");
  EXPECT_EQ(imported.errors, bad.message);
  EXPECT_EQ(readFile(dir.path / "OUT.dat"), earlier);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path)) {
    EXPECT_NE(entry.path().filename().string().rfind(".OUT", 0), 0u)
        << "a temporary file is left: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Import, RefusedInputs, ::testing::ValuesIn(refusedInputs()), caseName);

struct Accepted {
  std::string label;
  std::string command;  // a shell command in the test's directory that writes OUT.dat
  std::vector<std::string> atomLines;
  bool linuxOnly = false;  // FILE is a pipe or a FIFO, which a Windows program cannot open
};

// Beside them, what is sound is read: numbers of every decimal form (PDB, and second
// molecules of XYZ, SDF/MOL V2000 and V3000 and MOL2 files), the largest that the converter
// holds, XYZ molecules after blank lines, a damaged record that the importer does not need,
// a file of exactly the limit, and FILE as a pipe or a FIFO with a writer.
TEST(AcceptedInputs, AreReadWithTheFilesOwnText) {
  TempDir dir;
  writeFile(dir.path / "forms.pdb",
            atomRecord("+1.5", "-0.000", "1.25e1") + atomRecord("3.4e38", "-3.4e38", ".5"));
  writeFile(dir.path / "forms.xyz",
            "1\none\nO 0 0 0\n\n\n2\ntwo\r\nC +1.5 -2.25e1 .5\r\nC 1 1 1\n");
  std::string crlf = sdfV2000("+1.5", "-2.25e1", ".5");
  for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) {
    crlf.insert(at, "\r");
  }
  writeFile(dir.path / "forms.sdf", sdfV2000("1", "1", "1") + crlf);
  writeFile(dir.path / "forms3.sdf", sdfV3000("1 1 1 0") + sdfV3000("+1.5 -2.25e1 .5 0 CHG=1"));
  writeFile(dir.path / "forms.mol2", mol2("1 1 1 C.3") + mol2("+1.5 -2.25e1 .5 C.3"));
  // A LINK record of 75 columns at the end of the file, without a line end: gemmi reads
  // its columns 74 to 78 (a distance, here "i", which it tries as "inf"), past the end of
  // the record's string; the sanitizer build's importer shows such a read as an error.
  std::string link = "LINK         O   HOH A   1                ZN    ZN A   2     1555   1555";
  link.resize(74, ' ');
  writeFile(dir.path / "link.pdb", kGoodAtom + link + "i");
  const std::string exact = kGoodAtom + "END\n";
  writeFile(dir.path / "exact.pdb", exact);
  const std::string huge = "34000000000000000000000000000000000000000";
  const std::string oneC = "atomlocation(100,200,300,0.17,0,0,0,6,";
  // Oxygen at the origin, then carbon at +1.5, -2.25e1, .5: the second molecule.
  const std::vector<std::string> formsC{"atomlocation(0,0,0,0.152,0,0,0,8,",
                                        "atomlocation(150,-2250,50,0.17,0,0,0,6,"};
  const std::vector<Accepted> cases{
      {"number forms (PDB)",
       "import forms.pdb OUT",
       {"atomlocation(150,0,1250,0.17,0,0,0,6,",
        "atomlocation(" + huge + ",-" + huge + ",50,0.17,0,0,0,6,"}},
      {"number forms (XYZ)",
       "import --model 2 forms.xyz OUT",
       {"atomlocation(150,-2250,50,0.17,0,0,0,6,", "atomlocation(100,100,100,0.17,0,0,0,6,"}},
      {"number forms (SDF V2000, CR LF)", "import --model 2 forms.sdf OUT", formsC},
      {"number forms (SDF V3000)", "import --model 2 forms3.sdf OUT", formsC},
      {"number forms (MOL2)", "import --model 2 forms.mol2 OUT", formsC},
      {"a LINK record short of its last columns", "import link.pdb OUT", {oneC}},
      {"exactly the limit",
       "import --max-size " + std::to_string(exact.size()) + " exact.pdb OUT",
       {oneC}},
      {"a pipe", "cat exact.pdb | import --format pdb /dev/stdin OUT", {oneC}, true},
      {"a FIFO with a writer",
       "mkfifo fifo && { cat exact.pdb > fifo & } && import --format pdb fifo OUT",
       {oneC},
       true},
  };
  for (const Accepted& accepted : cases) {
    if (accepted.linuxOnly && testingWindowsProgram()) continue;
    fs::remove(dir.path / "OUT.dat");
    const std::string command =
        "import() { timeout 20 '" + kImport.string() + "' \"$@\"; }; " + accepted.command + " 2>&1";
    const RunResult run = runProgram("/bin/sh", {.args = {"-c", command}, .dir = dir.path});
    ASSERT_EQ(run.exitStatus, 0) << accepted.label << ": " << run.output;
    std::vector<std::string> lines;
    const std::string dat = readFile(dir.path / "OUT.dat");
    for (std::size_t at = dat.find("atomlocation("); at != std::string::npos;
         at = dat.find("atomlocation(", at + 1)) {
      lines.push_back(dat.substr(at, dat.find("\r\n", at) - at));
    }
    EXPECT_EQ(lines, accepted.atomLines) << accepted.label;
  }
  // The converter takes the largest coordinates that were let through.
  shell("'" + kImport.string() +
            "' forms.pdb BIG 2>/dev/null && '" SPHERGEN_BINARY "' BIG >/dev/null",
        dir.path);
}

TEST(MaxSizeOption, TakesBytesOrPowersOf1024) {
  TempDir dir;
  const std::string tail =
      "takes a size in bytes, or with K, M, G or T (such as 2G), up to 1048576T; not '";
  for (const std::string bad : {"0", "", "5X", "1.5G", "-1", "1048577T", "99999999999999999999"}) {
    const RunResult run =
        runProgram(kImport, {.args = {"--max-size=" + bad, "x.pdb"}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 2) << bad;
    EXPECT_EQ(run.errors,
              "sphergen-import: --max-size " + tail + bad + "'\nTry 'sphergen-import --help'.\n");
  }
  // 1k and 1K are 1024 bytes: a 1025-byte file is one over.
  writeFile(dir.path / "t.pdb", std::string(1025 - kGoodAtom.size(), '\n') + kGoodAtom);
  for (const std::string size : {"1k", "1K", "1024"}) {
    const RunResult run =
        runProgram(kImport, {.args = {"--max-size", size, "t.pdb"}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 1) << size;
    EXPECT_EQ(run.errors,
              "sphergen-import: t.pdb: it is larger than 1 KiB, the limit; --max-size "
              "raises it\n");
  }
  const RunResult run =
      runProgram(kImport, {.args = {"--max-size", "1025", "t.pdb"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
}

}  // namespace
}  // namespace sg::test
