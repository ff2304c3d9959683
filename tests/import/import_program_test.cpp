// sphergen-import as users run it, on the structure files that Debian's packages ship:
// the atoms and elements against the reading libraries' own counts, the first and last
// atoms' coordinates, the bundled molecules made again, every option, and each bad input.
//
// The files come from python3-pdbfixer (4JSV.pdb), pymol-data (3al1.pdb, ligs3d.sdf,
// small01.mol, small02.pdb, small03.mol2) and openbabel (dioxin.mol2); the mmCIF, gzip,
// XYZ and V3000 files are made from them in each test's directory by the programs gemmi,
// gzip and obabel.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <openbabel/atom.h>
#include <openbabel/mol.h>
#include <openbabel/obconversion.h>
#include <openbabel/obiter.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gemmi/gz.hpp>
#include <gemmi/mmread.hpp>
#include <gemmi/modify.hpp>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "import/elements.h"
#include "import/leak_suppressions.h"
#include "support/harness.h"

// The test reads XYZ files with Open Babel too, whose leak sphergen-import's main passes
// over in the same way.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return sg::kOpenBabelLeaks; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kImport = programUnderTest("SPHERGEN_IMPORT_UNDER_TEST", SPHERGEN_IMPORT_BINARY);
const fs::path kSphergen = SPHERGEN_BINARY;
const fs::path kScene = SPHERGEN_SCENE_BINARY;
const fs::path kMolecules = SPHERGEN_MOLECULES;
const fs::path kFixtures = SPHERGEN_IMPORT_FIXTURES;

const fs::path kProtein = "/usr/lib/python3/dist-packages/pdbfixer/tests/data/4JSV.pdb";
const fs::path kPymolData = "/usr/share/pymol/test/dat";
const fs::path kPeptide = kPymolData / "3al1.pdb";
const fs::path kDioxin = "/usr/share/doc/openbabel/examples/dioxin.mol2";

// One atom line of a .dat file: the eight values as numbers, and the line itself.
struct DatAtom {
  double x = 0, y = 0, z = 0, radius = 0;
  int type = 0;
  std::string line;
};

struct DatFile {
  std::vector<std::string> header;
  std::vector<DatAtom> atoms;
};

DatFile readDat(const fs::path& path) {
  DatFile dat;
  const std::string bytes = readFile(path);
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF in " << path;
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    at = end + 2;
    if (line.rfind("atomlocation(", 0) != 0) {
      EXPECT_TRUE(dat.atoms.empty()) << "a header line after the atoms: " << line;
      dat.header.push_back(line);
      continue;
    }
    std::vector<double> values;
    std::size_t from = std::string("atomlocation(").size();
    while (from < line.size()) {
      const std::size_t comma = line.find(',', from);
      if (comma == std::string::npos) break;
      values.push_back(std::stod(line.substr(from, comma - from)));
      from = comma + 1;
    }
    EXPECT_EQ(values.size(), 8u) << line;
    EXPECT_EQ(from, line.size()) << "the line does not end with its eighth comma: " << line;
    values.resize(8);
    dat.atoms.push_back(
        {values[0], values[1], values[2], values[3], static_cast<int>(values[7]), line});
  }
  return dat;
}

std::string headerValue(const DatFile& dat, const std::string& key) {
  for (const std::string& line : dat.header) {
    if (line.rfind(key + ": ", 0) == 0) return line.substr(key.size() + 2);
  }
  return "(no " + key + " line)";
}

// An atom as the reading library gives it.
struct LibraryAtom {
  int number = 0;
  double x = 0, y = 0, z = 0;
};

// gemmi's own reading: the first model, each atom's first conformer.
std::vector<LibraryAtom> gemmiAtoms(const fs::path& file) {
  gemmi::Structure structure = gemmi::read_structure(gemmi::MaybeGzipped(file.string()));
  gemmi::remove_alternative_conformations(structure);
  std::vector<LibraryAtom> atoms;
  for (const gemmi::Chain& chain : structure.models.at(0).chains) {
    for (const gemmi::Residue& residue : chain.residues) {
      for (const gemmi::Atom& atom : residue.atoms) {
        atoms.push_back({atom.element.atomic_number(), atom.pos.x, atom.pos.y, atom.pos.z});
      }
    }
  }
  return atoms;
}

// Open Babel's own reading of the Nth molecule (from 1).
std::vector<LibraryAtom> babelAtoms(const fs::path& file, const std::string& format, int nth = 1) {
  OpenBabel::OBConversion conversion;
  conversion.SetInFormat(format.c_str());
  OpenBabel::OBMol molecule;
  std::ifstream in(file);
  std::vector<LibraryAtom> atoms;
  for (int i = 0; i < nth; ++i) {
    molecule.Clear();
    if (!conversion.Read(&molecule, &in)) return atoms;
  }
  for (OpenBabel::OBMolAtomIter atom(molecule); atom; ++atom) {
    atoms.push_back(
        {static_cast<int>(atom->GetAtomicNum()), atom->GetX(), atom->GetY(), atom->GetZ()});
  }
  return atoms;
}

// "N 3924, C 14016": the elements in order of first appearance, with their atoms.
std::string elementCounts(const std::vector<int>& numbers) {
  std::vector<std::pair<int, int>> counts;
  for (const int number : numbers) {
    auto found = std::find_if(counts.begin(), counts.end(),
                              [number](const auto& c) { return c.first == number; });
    if (found == counts.end()) {
      counts.emplace_back(number, 1);
    } else {
      ++found->second;
    }
  }
  std::string text;
  for (const auto& [number, count] : counts) {
    if (!text.empty()) text += ", ";
    text += sg::elementSymbol(number) + " " + std::to_string(count);
  }
  return text;
}

void expectSameAtom(const DatAtom& written, const LibraryAtom& library, const std::string& what) {
  // Hundredths of an angstrom with at most two decimals: within 0.005 of the library's
  // double times 100 (exactly the file's value for these files' 3 or 4 decimals).
  EXPECT_NEAR(written.x, library.x * 100, 0.0051) << what << ": " << written.line;
  EXPECT_NEAR(written.y, library.y * 100, 0.0051) << what << ": " << written.line;
  EXPECT_NEAR(written.z, library.z * 100, 0.0051) << what << ": " << written.line;
  EXPECT_EQ(written.type, library.number) << what << ": " << written.line;
}

// A test's name from its case's label: "4jsv.cif.gz" -> "4jsv_cif_gz".
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& test) {
  std::string name;
  for (const char c : test.param.label) {
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

RunResult run(const fs::path& program, std::vector<std::string> args, const fs::path& dir) {
  return runProgram(program, {.args = std::move(args), .dir = dir});
}

// Runs a tool that makes a test input (gemmi, obabel, gzip) through the shell.
void make(const std::string& command, const fs::path& dir) {
  const std::string line = "cd '" + dir.string() + "' && { " + command + "; } >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << command;
}

struct RealFile {
  std::string label;
  fs::path file;            // the structure file (made in the test's directory when relative)
  std::string make;         // the command that makes it there, or empty
  std::string babelFormat;  // empty: read by gemmi
  std::string name;         // the .dat's base name that the importer chooses
};

std::vector<RealFile> realFiles() {
  const std::string small02 = (kPymolData / "small02.pdb").string();
  const std::string small01 = (kPymolData / "small01.mol").string();
  return {
      {"4JSV.pdb", kProtein, "", "", "4JSV"},
      {"3al1.pdb", kPeptide, "", "", "3AL1"},
      {"4jsv.cif.gz", "4jsv.cif.gz",
       "gemmi convert '" + kProtein.string() + "' 4jsv.cif && gzip 4jsv.cif", "", "4JSV"},
      {"3al1.cif", "3al1.cif", "gemmi convert '" + kPeptide.string() + "' 3al1.cif", "", "3AL1"},
      {"ligs3d.sdf", kPymolData / "ligs3d.sdf", "", "sdf", "LIGS3D"},
      {"small01.mol", small01, "", "mol", "SMALL01"},
      {"small01 V3000", "v3000.sdf", "obabel '" + small01 + "' -O v3000.sdf -x3", "sdf", "V3000"},
      {"small03.mol2", kPymolData / "small03.mol2", "", "mol2", "SMALL03"},
      {"dioxin.mol2", kDioxin, "", "mol2", "DIOXIN"},
      {"small02 XYZ", "small02.xyz", "obabel '" + small02 + "' -O small02.xyz", "xyz", "SMALL02"},
      // XML formats: Open Babel's reader takes the whole document at once.
      {"dioxin CML", "dioxin.cml", "obabel '" + kDioxin.string() + "' -O dioxin.cml", "cml",
       "DIOXIN"},
      {"dioxin MRV", "dioxin.mrv", "obabel '" + kDioxin.string() + "' -O dioxin.mrv", "mrv",
       "DIOXIN"},
  };
}

// Cases show by their labels in the test's output.
void PrintTo(const RealFile& c, std::ostream* out) { *out << c.label; }

class RealFiles : public ::testing::TestWithParam<RealFile> {};

TEST_P(RealFiles, KeepsTheLibrarysAtomsAndRendersThem) {
  const RealFile& real = GetParam();
  TempDir dir;
  if (!real.make.empty()) make(real.make, dir.path);
  const fs::path file = real.file.is_absolute() ? real.file : dir.path / real.file;
  ASSERT_TRUE(fs::exists(file)) << file << " is missing: install the Debian packages of "
                                << ".ci/packages/import.txt";

  const RunResult imported = run(kImport, {file.string()}, dir.path);
  ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
  const DatFile dat = readDat(dir.path / (real.name + ".dat"));
  const std::vector<LibraryAtom> library =
      real.babelFormat.empty() ? gemmiAtoms(file) : babelAtoms(file, real.babelFormat);
  ASSERT_EQ(dat.atoms.size(), library.size());
  std::vector<int> written, expected;
  for (const DatAtom& atom : dat.atoms) written.push_back(atom.type);
  for (const LibraryAtom& atom : library) expected.push_back(atom.number);
  EXPECT_EQ(elementCounts(written), elementCounts(expected));
  EXPECT_EQ(headerValue(dat, "elements in the order of the include file's slots"),
            elementCounts(expected));
  expectSameAtom(dat.atoms.front(), library.front(), "the first atom");
  expectSameAtom(dat.atoms.back(), library.back(), "the last atom");
  for (const DatAtom& atom : dat.atoms) {
    ASSERT_EQ(atom.radius, std::stod(sg::radiusText(atom.type))) << atom.line;
  }
  EXPECT_EQ(headerValue(dat, "source"), file.filename().string());
  const std::string count = std::to_string(library.size());
  EXPECT_NE(imported.errors.find(count + " kept"), std::string::npos) << imported.errors;
  EXPECT_EQ(imported.output.rfind("Wrote " + real.name + ".dat: " + count + " atoms of ", 0), 0u)
      << imported.output;

  // The converter reads every atom line, and POV-Ray draws the include file.
  const RunResult converted = run(kSphergen, {real.name}, dir.path);
  ASSERT_EQ(converted.exitStatus, 0) << converted.output;
  const std::string include = readFile(dir.path / (real.name + ".inc"));
  std::size_t spheres = 0;
  for (std::size_t at = include.find("sphere"); at != std::string::npos;
       at = include.find("sphere", at + 1)) {
    ++spheres;
  }
  EXPECT_EQ(spheres, library.size());
  const RunResult rendered =
      run(kScene, {"--render", "--width", "160", "--height", "120", real.name}, dir.path);
  ASSERT_EQ(rendered.exitStatus, 0) << rendered.output << rendered.errors;
  const std::string png = readFile(dir.path / (real.name + ".png"));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // The PNG's IHDR: width and height, 4 bytes each, big-endian, from byte 16.
  const auto word = [&png](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(word(16), 160u);
  EXPECT_EQ(word(20), 120u);
}

INSTANTIATE_TEST_SUITE_P(DebianPackages, RealFiles, ::testing::ValuesIn(realFiles()),
                         caseName<RealFile>);

std::vector<std::string> atomLines(const DatFile& dat) {
  std::vector<std::string> lines;
  for (const DatAtom& atom : dat.atoms) lines.push_back(atom.line);
  return lines;
}

// The bundled molecules come again from their Debian files. PEPTIDE's atom lines are the
// same to the byte; PROTEIN's differ in the six magnesium lines only, whose radius is
// gemmi's 1.73 angstrom where the old script gave every element beyond its short list 1.80.
TEST(BundledMolecules, AreMadeAgainFromTheirDebianFiles) {
  TempDir dir;
  ASSERT_EQ(run(kImport, {kPeptide.string(), "PEPTIDE"}, dir.path).exitStatus, 0);
  EXPECT_EQ(atomLines(readDat(dir.path / "PEPTIDE.dat")),
            atomLines(readDat(kMolecules / "PEPTIDE.dat")));

  ASSERT_EQ(run(kImport, {kProtein.string(), "PROTEIN"}, dir.path).exitStatus, 0);
  const std::vector<std::string> made = atomLines(readDat(dir.path / "PROTEIN.dat"));
  const std::vector<std::string> bundled = atomLines(readDat(kMolecules / "PROTEIN.dat"));
  ASSERT_EQ(made.size(), bundled.size());
  int magnesium = 0;
  for (std::size_t i = 0; i < made.size(); ++i) {
    if (made[i] == bundled[i]) continue;
    std::string expected = bundled[i];
    const std::string old = ",0.18,0,0,0,12,";
    ASSERT_NE(expected.find(old), std::string::npos) << "line " << i << ": " << made[i];
    expected.replace(expected.find(old), old.size(), ",0.173,0,0,0,12,");
    EXPECT_EQ(made[i], expected);
    ++magnesium;
  }
  EXPECT_EQ(magnesium, 6);
}

// An mmCIF file made from a PDB file by gemmi gives the same atom lines as the PDB file.
TEST(Mmcif, GivesThePdbFilesAtomLines) {
  TempDir dir;
  make("gemmi convert '" + kPeptide.string() + "' p.cif", dir.path);
  ASSERT_EQ(run(kImport, {kPeptide.string(), "FROMPDB"}, dir.path).exitStatus, 0);
  ASSERT_EQ(run(kImport, {"p.cif", "FROMCIF"}, dir.path).exitStatus, 0);
  EXPECT_EQ(atomLines(readDat(dir.path / "FROMCIF.dat")),
            atomLines(readDat(dir.path / "FROMPDB.dat")));
}

struct OptionCase {
  std::string label;
  std::vector<std::string> args;  // before the file
  fs::path file;
  long long kept;
  std::string atoms;  // the header's "atoms:" value
};

// The counts of 3AL1 are gemmi's reading of it: 679 atom records, 491 atoms in their first
// conformers, 250 hydrogens among those (the tests above and below check them against
// gemmi itself).
std::vector<OptionCase> optionCases() {
  return {
      {"first conformer",
       {},
       kPeptide,
       491,
       "679 read, 491 kept, 188 left out (188 other alternate locations)"},
      {"every conformer", {"--altloc", "all"}, kPeptide, 679, "679 read, 679 kept, 0 left out"},
      {"no hydrogens",
       {"--no-hydrogens"},
       kPeptide,
       241,
       "679 read, 241 kept, 438 left out (188 other alternate locations, 250 hydrogens "
       "(--no-hydrogens))"},
      {"model 2",
       {"--model", "2"},
       kFixtures / "MODELS.pdb",
       5,
       "10 read, 5 kept, 5 left out (5 atoms of other models)"},
      {"model 1 without water",
       {"--no-water"},
       kFixtures / "MODELS.pdb",
       2,
       "10 read, 2 kept, 8 left out (5 atoms of other models, 3 water atoms (--no-water))"},
      {"molecule 3", {"--model=3"}, kPymolData / "ligs3d.sdf", 0, ""},
      {"a PDB file by another name", {"--format", "pdb"}, "", 491, ""},
  };
}

// Cases show by their labels in the test's output.
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.label; }

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, ChooseTheAtoms) {
  const OptionCase& option = GetParam();
  TempDir dir;
  fs::path file = option.file;
  if (file.empty()) {  // --format: the file's name says nothing of its format
    file = dir.path / "peptide.txt";
    fs::copy_file(kPeptide, file);
  }
  std::vector<std::string> args = option.args;
  args.push_back(file.string());
  args.push_back("OUT");
  const RunResult imported = run(kImport, args, dir.path);
  ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
  const DatFile dat = readDat(dir.path / "OUT.dat");
  if (!option.atoms.empty()) {
    EXPECT_EQ(headerValue(dat, "atoms"), option.atoms);
    EXPECT_NE(imported.errors.find(option.atoms.substr(option.atoms.find(' '))), std::string::npos)
        << imported.errors;
  }
  if (option.file.extension() == ".sdf") {
    const std::vector<LibraryAtom> third = babelAtoms(option.file, "sdf", 3);
    ASSERT_EQ(dat.atoms.size(), third.size());
    expectSameAtom(dat.atoms.front(), third.front(), "molecule 3's first atom");
    expectSameAtom(dat.atoms.back(), third.back(), "molecule 3's last atom");
    EXPECT_EQ(headerValue(dat, "model"), "3 (10 models in the file: 1 to 10)");
  } else {
    EXPECT_EQ(static_cast<long long>(dat.atoms.size()), option.kept);
  }
}

INSTANTIATE_TEST_SUITE_P(Import, Options, ::testing::ValuesIn(optionCases()), caseName<OptionCase>);

TEST(ModelOption, ModelTwoIsTheSecondModelsAtoms) {
  TempDir dir;
  ASSERT_EQ(
      run(kImport, {"--model", "2", (kFixtures / "MODELS.pdb").string()}, dir.path).exitStatus, 0);
  const DatFile dat = readDat(dir.path / "MODELS.dat");
  ASSERT_EQ(dat.atoms.size(), 5u);
  EXPECT_EQ(dat.atoms.front().line, "atomlocation(1000,0,0,0.152,0,0,0,8,");
  EXPECT_EQ(dat.atoms.back().line, "atomlocation(1443,0,0,0.152,0,0,0,8,");
}

// With --altloc B, the atoms without locations and those of location B: gemmi's count.
TEST(AltlocOption, ALetterKeepsThatLocation) {
  TempDir dir;
  const RunResult imported = run(kImport, {"--altloc", "B", kPeptide.string(), "B"}, dir.path);
  ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
  gemmi::Structure structure = gemmi::read_structure_file(kPeptide.string());
  std::size_t expected = 0;
  for (const gemmi::Chain& chain : structure.models[0].chains) {
    for (const gemmi::Residue& residue : chain.residues) {
      for (const gemmi::Atom& atom : residue.atoms) {
        if (atom.altloc == '\0' || atom.altloc == 'B') ++expected;
      }
    }
  }
  EXPECT_EQ(readDat(dir.path / "B.dat").atoms.size(), expected);
}

// Water as gemmi tells it in a PDB file; as the residue names of a MOL2 file tell it (Open
// Babel names a MOL2 residue "HOH301"); by its bonds in an XYZ file, which has no residues.
TEST(NoWaterOption, LeavesOutTheWaterMolecules) {
  TempDir dir;
  gemmi::Structure structure = gemmi::read_structure_file(kPeptide.string());
  std::size_t all = 0, water = 0, firstWater = 0;
  for (const gemmi::Chain& chain : structure.models[0].chains) {
    for (const gemmi::Residue& residue : chain.residues) {
      all += residue.atoms.size();
      if (residue.is_water()) water += residue.atoms.size();
    }
  }
  gemmi::remove_alternative_conformations(structure);
  for (const gemmi::Chain& chain : structure.models[0].chains) {
    for (const gemmi::Residue& residue : chain.residues) {
      if (residue.is_water()) firstWater += residue.atoms.size();
    }
  }
  ASSERT_GT(firstWater, 0u);
  ASSERT_EQ(run(kImport, {"--no-water", kPeptide.string(), "PDB"}, dir.path).exitStatus, 0);
  EXPECT_EQ(readDat(dir.path / "PDB.dat").atoms.size(), 491 - firstWater);

  make("obabel '" + kPeptide.string() + "' -O peptide.mol2", dir.path);
  ASSERT_EQ(run(kImport, {"--no-water", "peptide.mol2", "MOL2"}, dir.path).exitStatus, 0);
  EXPECT_EQ(readDat(dir.path / "MOL2.dat").atoms.size(), all - water);

  // The first model of MODELS.pdb: a water (O, H, H) and a C-O fragment.
  make("obabel '" + (kFixtures / "MODELS.pdb").string() + "' -l 1 -O two.xyz", dir.path);
  const RunResult xyz = run(kImport, {"--no-water", "two.xyz", "XYZ"}, dir.path);
  ASSERT_EQ(xyz.exitStatus, 0) << xyz.errors;
  const DatFile dat = readDat(dir.path / "XYZ.dat");
  ASSERT_EQ(dat.atoms.size(), 2u);
  EXPECT_EQ(dat.atoms[0].line, "atomlocation(300,0,0,0.17,0,0,0,6,");
  EXPECT_EQ(dat.atoms[1].line, "atomlocation(443,0,0,0.152,0,0,0,8,");
}

// The end of an XML document is no error, but a molecule cut short still is: two molecules
// in one CML document, the second cut in its atoms.
TEST(XmlFiles, AMoleculeCutShortIsStillAnError) {
  TempDir dir;
  make("obabel '" + kDioxin.string() + "' '" + (kPymolData / "small03.mol2").string() +
           "' -O two.cml",
       dir.path);
  const std::string whole = readFile(dir.path / "two.cml");
  const std::size_t second = whole.find("<molecule", whole.find("</molecule>"));
  ASSERT_NE(second, std::string::npos) << whole;
  writeFile(dir.path / "cut.cml", whole.substr(0, whole.find("<atom ", second) + 40));

  const RunResult both = run(kImport, {"two.cml", "TWO"}, dir.path);
  ASSERT_EQ(both.exitStatus, 0) << both.errors;
  const RunResult cut = run(kImport, {"cut.cml", "CUT"}, dir.path);
  EXPECT_EQ(cut.exitStatus, 1) << cut.errors;
  EXPECT_NE(cut.errors.find("Open Babel could not read molecule 2"), std::string::npos)
      << cut.errors;
  EXPECT_FALSE(fs::exists(dir.path / "CUT.dat"));
}

// The coordinates are rounded on the file's digits, half to even: ties of 5 go to the even
// hundredth, a digit past the tie goes up, and a minus zero is 0.
TEST(Coordinates, RoundHalfToEvenOnTheFilesText) {
  TempDir dir;
  writeFile(dir.path / "ties.cif",
            "data_ties\nloop_\n_atom_site.type_symbol\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
            "_atom_site.Cartn_z\n"
            "C 1.23455 1.23445 1.234451\n"
            "C -1.23455 -0.00004 12.5(3)\n"
            "C 0.1000049 1e-3 -999.99995\n");
  ASSERT_EQ(run(kImport, {"ties.cif"}, dir.path).exitStatus, 0);
  const std::vector<std::string> lines = atomLines(readDat(dir.path / "TIES.dat"));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "atomlocation(123.46,123.44,123.45,0.17,0,0,0,6,",
                       "atomlocation(-123.46,0,1250,0.17,0,0,0,6,",
                       "atomlocation(10,0.1,-100000,0.17,0,0,0,6,",
                   }));
}

// Occupancy is no reason to leave an atom out: one of occupancy 0 is kept.
TEST(Occupancy, ZeroIsKept) {
  TempDir dir;
  writeFile(dir.path / "zero.pdb",
            "ATOM      1  C1  LIG A   1       1.000   2.000   3.000  0.00  0.00           C\n"
            "ATOM      2  O1  LIG A   1       2.000   2.000   3.000  1.00  0.00           O\n");
  ASSERT_EQ(run(kImport, {"zero.pdb"}, dir.path).exitStatus, 0);
  EXPECT_EQ(readDat(dir.path / "ZERO.dat").atoms.size(), 2u);
}

TEST(DefaultName, IsTheFilesNameBeforeItsFirstDot) {
  TempDir dir;
  make("gemmi convert '" + kPeptide.string() + "' 3al1.cif && gzip 3al1.cif", dir.path);
  const RunResult imported = run(kImport, {"3al1.cif.gz"}, dir.path);
  ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
  EXPECT_TRUE(fs::exists(dir.path / "3AL1.dat"));
  EXPECT_EQ(imported.output,
            "Wrote 3AL1.dat: 491 atoms of 3al1.cif.gz, model 1 (C 144, O 65, "
            "H 250, N 32)\n");
  EXPECT_EQ(imported.errors,
            "sphergen-import: 3al1.cif.gz: 679 atoms read, 491 kept, 188 left out (188 other "
            "alternate locations)\n");
}

// Twelve elements: every atom line has its element; the first nine elements are NAME.dat's,
// the other three go to a second part, so that each has a texture of its own.
TEST(ManyElements, EachKeepsItsAtomicNumber) {
  TempDir dir;
  ASSERT_EQ(run(kImport, {(kFixtures / "TWELVE.pdb").string()}, dir.path).exitStatus, 0);
  const auto typesOf = [](const DatFile& dat) {
    std::vector<int> types;
    for (const DatAtom& atom : dat.atoms) types.push_back(atom.type);
    return types;
  };
  const DatFile dat = readDat(dir.path / "TWELVE.dat");
  EXPECT_EQ(typesOf(dat), (std::vector<int>{6, 7, 8, 16, 15, 26, 30, 29, 12}));
  EXPECT_EQ(dat.atoms[5].line, "atomlocation(-519.6,300,250,0.126,0,0,0,26,");
  EXPECT_EQ(typesOf(readDat(dir.path / "TWELVE2.dat")), (std::vector<int>{17, 35, 11}));
}

// Past 99,999 atom records the reader numbers them in hybrid-36: every atom is still kept,
// in the file's order, with its line.
TEST(ManyAtoms, PastTheDecimalSerialNumbersKeepTheirOrder) {
  TempDir dir;
  constexpr int kAtoms = 100010;
  std::string pdb;
  char record[96];
  for (int i = 0; i < kAtoms; ++i) {
    // x counts the atoms in thousandths; a residue of ten atoms, as in a protein.
    std::snprintf(record, sizeof record,
                  "ATOM  %5d  C   GLY A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n",
                  i % 100000, (i / 10) % 10000, (i % 1000000) / 1000.0, i / 1000000.0, 1.0);
    pdb += record;
  }
  pdb += "ATOM  99999  QQ  GLY A   1       1.000   2.000   3.000  1.00  0.00          QQ\n";
  writeFile(dir.path / "many.pdb", pdb);
  const RunResult imported = run(kImport, {"many.pdb"}, dir.path);
  EXPECT_EQ(imported.exitStatus, 1);
  EXPECT_EQ(imported.errors, "sphergen-import: many.pdb line " + std::to_string(kAtoms + 1) +
                                 ": the element of atom 'QQ' cannot be told\n");
  writeFile(dir.path / "many.pdb", pdb.substr(0, pdb.rfind("ATOM  99999  QQ")));
  ASSERT_EQ(run(kImport, {"many.pdb"}, dir.path).exitStatus, 0);
  const DatFile dat = readDat(dir.path / "MANY.dat");
  ASSERT_EQ(dat.atoms.size(), static_cast<std::size_t>(kAtoms));
  for (int i = 0; i < kAtoms; ++i) {
    ASSERT_EQ(dat.atoms[static_cast<std::size_t>(i)].x, (i % 1000000) / 10.0) << "atom " << i;
  }
}

struct BadInput {
  std::string label;
  std::string file;                           // in the test's directory
  std::function<void(const fs::path&)> make;  // writes it there
  std::string message;                        // the whole of standard error
  bool asNobody = false;
  std::vector<std::string> options = {};  // before the file
  // The message ends in the system's own words for the failure, which the Windows program
  // has in its system's terms: there only what comes before them is compared.
  bool systemWords = false;
};

std::string firstBytes(const fs::path& file, std::size_t count) {
  return readFile(file).substr(0, count);
}

std::vector<BadInput> badInputs() {
  const auto writing = [](std::string bytes) {
    return [bytes](const fs::path& path) { writeFile(path, bytes); };
  };
  const std::string proteinText = readFile(kProtein);
  // Cut 4JSV.pdb inside the record of its 1000th atom, after the columns of its name.
  std::size_t cut = 0;
  for (int atom = 0; atom < 1000; ++atom) cut = proteinText.find("\nATOM  ", cut + 1);
  const std::string cutPdb = proteinText.substr(0, cut + 1 + 20);
  const long cutLine = std::count(cutPdb.begin(), cutPdb.end(), '\n') + 1;
  return {
      {"empty", "empty.pdb", writing(""), "sphergen-import: empty.pdb: the file is empty\n"},
      {"truncated PDB", "cut.pdb", writing(cutPdb),
       "sphergen-import: cut.pdb line " + std::to_string(cutLine) +
           ": The line is too short to be correct\n"},
      {"truncated mmCIF", "cut.cif",
       [](const fs::path& path) {
         make("gemmi convert '" + kPeptide.string() + "' whole.cif", path.parent_path());
         const std::string whole = readFile(path.parent_path() / "whole.cif");
         // Cut inside the row of the atom with id 100 (gemmi writes no group_PDB column).
         const std::size_t row = whole.find("\n100 ");
         writeFile(path, whole.substr(0, row + 12));
       },
       ""},
      {"truncated gzip", "cut.pdb.gz",
       [](const fs::path& path) {
         make("gzip -c '" + kProtein.string() + "' > whole.pdb.gz", path.parent_path());
         writeFile(path, firstBytes(path.parent_path() / "whole.pdb.gz", 50000));
       },
       "sphergen-import: cut.pdb.gz: the compressed data are damaged or cut short (unexpected "
       "end of file)\n"},
      {"unreadable", "locked.pdb",
       [](const fs::path& path) {
         fs::copy_file(kPeptide, path);
         fs::permissions(path, fs::perms::none);
       },
       "sphergen-import: locked.pdb: cannot open it: Permission denied\n", true},
      {"missing",
       "missing.pdb",
       nullptr,
       "sphergen-import: missing.pdb: cannot open it: No such file or directory\n",
       false,
       {},
       true},
      {"unknown format", "notes.abc", writing("some text\n"),
       "sphergen-import: notes.abc: unknown format: neither gemmi nor Open Babel reads '.abc' "
       "files; give --format\n"},
      {"no atoms (PDB)", "header.pdb", writing("HEADER    NOTHING\nEND\n"),
       "sphergen-import: header.pdb: the file holds no atoms\n"},
      {"no atoms (mmCIF)", "header.cif", writing("data_x\n_struct.title 'nothing'\n"),
       "sphergen-import: header.cif: no atoms: the file has no _atom_site.Cartn_x\n"},
      {"no molecule (XYZ)", "cut.xyz", writing("3\nwater\nO 0 0 0\nH 1 0\n"), ""},
      {"no such model",
       "MODELS.pdb",
       [](const fs::path& path) { fs::copy_file(kFixtures / "MODELS.pdb", path); },
       "sphergen-import: MODELS.pdb: the file has no model 5 (2 models in the file: 1 to 2)\n",
       false,
       {"--model", "5"}},
      {"no coordinate (mmCIF)", "q.cif",
       writing("data_q\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.Cartn_x\n"
               "_atom_site.Cartn_y\n_atom_site.Cartn_z\n1 C 1.0 2.0 3.0\n2 O 1.5 ? 3.0\n"),
       "sphergen-import: q.cif line 9: the atom's y coordinate '?' is no number\n"},
      {"unknown element", "odd.pdb",
       writing("ATOM      1  C1  LIG A   1       1.000   2.000   3.000  1.00  0.00           C\n"
               "ATOM      2  QQ  LIG A   1       1.000   2.000   3.000  1.00  0.00          QQ\n"),
       "sphergen-import: odd.pdb line 2: the element of atom 'QQ' cannot be told\n"},
  };
}

// Cases show by their labels in the test's output.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.label; }

class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, FailWithOneLineAndLeaveTheEarlierFile) {
  const BadInput& bad = GetParam();
  if (bad.asNobody) SKIP_UNLESS_LINUX_PROGRAM("a run as another user");
  TempDir dir;
  const fs::path file = dir.path / bad.file;
  if (bad.make) bad.make(file);
  const std::string earlier = "an earlier OUT.dat\r\n";
  writeFile(dir.path / "OUT.dat", earlier);
  std::vector<std::string> args = bad.options;
  args.insert(args.end(), {bad.file, "OUT"});
  const RunResult imported =
      runProgram(kImport, {.args = args, .dir = dir.path, .dropPrivileges = bad.asNobody});
  EXPECT_EQ(imported.exitStatus, 1);
  EXPECT_EQ(imported.output, "");
  if (bad.message.empty()) {
    // One line that names the file.
    EXPECT_EQ(imported.errors.rfind("sphergen-import: " + bad.file, 0), 0u) << imported.errors;
    EXPECT_EQ(std::count(imported.errors.begin(), imported.errors.end(), '\n'), 1)
        << imported.errors;
  } else if (bad.systemWords && testingWindowsProgram()) {
    const std::string before = bad.message.substr(0, bad.message.rfind(": ") + 2);
    EXPECT_EQ(imported.errors.rfind(before, 0), 0u) << imported.errors;
    EXPECT_EQ(std::count(imported.errors.begin(), imported.errors.end(), '\n'), 1)
        << imported.errors;
  } else {
    EXPECT_EQ(imported.errors, bad.message);
  }
  EXPECT_EQ(readFile(dir.path / "OUT.dat"), earlier);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path)) {
    EXPECT_NE(entry.path().filename().string().rfind(".OUT", 0), 0u)
        << "a temporary file is left: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Import, BadInputs, ::testing::ValuesIn(badInputs()), caseName<BadInput>);

TEST(CutMmcif, TheCutRowIsNamed) {
  TempDir dir;
  make("gemmi convert '" + kPeptide.string() + "' whole.cif", dir.path);
  const std::string whole = readFile(dir.path / "whole.cif");
  const std::size_t row = whole.find("\n100 ");
  ASSERT_NE(row, std::string::npos);
  writeFile(dir.path / "cut.cif", whole.substr(0, row + 12));
  const long rowLine = std::count(whole.begin(), whole.begin() + static_cast<long>(row), '\n') + 2;
  const long loopLine =
      std::count(whole.begin(), whole.begin() + static_cast<long>(whole.find("loop_\n_atom_site.")),
                 '\n') +
      1;
  const RunResult imported = run(kImport, {"cut.cif"}, dir.path);
  EXPECT_EQ(imported.exitStatus, 1);
  EXPECT_EQ(imported.errors, "sphergen-import: cut.cif line " + std::to_string(rowLine) +
                                 ": the atoms' row is cut short: the loop of _atom_site that "
                                 "starts on line " +
                                 std::to_string(loopLine) + " lacks values at its end\n");
}

// The output is never the input, by its name or by a link.
TEST(SameFile, IsRefusedAndLeftAsItWas) {
  TempDir dir;
  fs::copy_file(kPeptide, dir.path / "OUT.dat");
  fs::create_symlink("OUT.dat", dir.path / "link.pdb");
  const std::string before = readFile(dir.path / "OUT.dat");
  for (const std::string file : {"OUT.dat", "link.pdb"}) {
    const RunResult imported = run(kImport, {"--format", "pdb", file, "out"}, dir.path);
    EXPECT_EQ(imported.exitStatus, 1);
    EXPECT_EQ(imported.errors, "sphergen-import: " + file +
                                   ": it is the same file as OUT.dat, which the import would "
                                   "replace; nothing was written\n");
  }
  EXPECT_EQ(readFile(dir.path / "OUT.dat"), before);
}

// A NAME.dat that is a link is replaced through the link: the link stays.
TEST(Writing, FollowsALinkAndKeepsThePermissions) {
  SKIP_UNLESS_LINUX_PROGRAM("permission bits (a new file on Windows takes its folder's)");
  TempDir dir;
  fs::create_directory(dir.path / "data");
  writeFile(dir.path / "data/real.dat", "old\r\n");
  fs::permissions(dir.path / "data/real.dat",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("data/real.dat", dir.path / "PEP.dat");
  ASSERT_EQ(run(kImport, {kPeptide.string(), "PEP"}, dir.path).exitStatus, 0);
  EXPECT_TRUE(fs::is_symlink(dir.path / "PEP.dat"));
  EXPECT_EQ(readDat(dir.path / "data/real.dat").atoms.size(), 491u);
  EXPECT_EQ(fs::status(dir.path / "data/real.dat").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(Writing, AFailedWriteLeavesTheEarlierFile) {
  SKIP_UNLESS_LINUX_PROGRAM("a file size limit (ulimit -f)");
  TempDir dir;
  writeFile(dir.path / "OUT.dat", "earlier\r\n");
  // 4JSV's atom lines are over a megabyte; a file may grow to 4096 bytes here.
  const RunResult imported = runProgram(
      kImport, {.args = {kProtein.string(), "OUT"}, .dir = dir.path, .fileSizeLimit = 4096});
  EXPECT_EQ(imported.exitStatus, 3);
  EXPECT_EQ(imported.errors,
            "sphergen-import: cannot write OUT.dat: File too large; nothing was changed\n");
  EXPECT_EQ(readFile(dir.path / "OUT.dat"), "earlier\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
}

// One command from a structure file to a picture: import, convert, scene, render, one
// line each; a structure of twelve elements is two data files and include files, each type
// with a texture of its own.
TEST(SceneOfAStructureFile, ImportsConvertsAndRenders) {
  TempDir dir;
  fs::copy_file(kFixtures / "TWELVE.pdb", dir.path / "twelve.pdb");
  const RunResult run = runProgram(
      kScene, {.args = {"--render", "--width=64", "--height=48", "twelve.pdb"}, .dir = dir.path});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.output,
            "Wrote TWELVE.dat: 12 atoms of twelve.pdb, model 1 (C 1, N 1, O 1, S 1, P 1, Fe 1, "
            "Zn 1, Cu 1, Mg 1, Cl 1, Br 1, Na 1); Cl, Br, Na in TWELVE2.dat\n"
            "Wrote TWELVE.inc from TWELVE.dat\n"
            "Wrote TWELVE2.inc from TWELVE2.dat\n"
            "Wrote TWELVE.pov, the scene for TWELVE.inc and TWELVE2.inc (12 atoms)\n"
            "Wrote TWELVE.png (64 x 48)\n");
  EXPECT_EQ(run.errors, "sphergen-import: twelve.pdb: 12 atoms read, 12 kept, 0 left out\n");
  // The scene's comments name every slot's element beside its texture.
  const std::string scene = readFile(dir.path / "TWELVE.pov");
  for (const char* comment :
       {"// molo1: slot 1, type 6 (C), 1 atom\r\n", "// molo1: slot 1, type 17 (Cl), 1 atom\r\n",
        "// molo3: slot 3, type 11 (Na), 1 atom\r\n"}) {
    EXPECT_NE(scene.find(comment), std::string::npos) << comment;
  }
  EXPECT_TRUE(fs::exists(dir.path / "TWELVE.png"));

  // A file that cannot be imported ends the run before any scene.
  writeFile(dir.path / "empty.cif", "");
  const RunResult failed = runProgram(kScene, {.args = {"--render", "empty.cif"}, .dir = dir.path});
  EXPECT_EQ(failed.exitStatus, 4);
  EXPECT_EQ(failed.output, "");
  EXPECT_EQ(failed.errors,
            "sphergen-import: empty.cif: the file is empty\n"
            "sphergen-scene: empty.cif could not be imported (sphergen-import's exit status 1)\n");
  EXPECT_FALSE(fs::exists(dir.path / "EMPTY.pov"));
}

// The manual page has an entry for every option of --help.
TEST(Manual, NamesEveryOption) {
  TempDir dir;
  const std::string help = run(kImport, {"--help"}, dir.path).output;
  const std::string page = readFile(fs::path(SPHERGEN_SOURCE_DIR) / "man" / "sphergen-import.1");
  int options = 0;
  for (std::size_t at = help.find("  --"); at != std::string::npos;
       at = help.find("  --", at + 1)) {
    const std::size_t end = help.find_first_of(" \n", at + 2);
    std::string option = help.substr(at + 2, end - at - 2);
    std::string roff;
    for (const char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    const bool listed = page.find("\n.B " + roff + "\n") != std::string::npos ||
                        page.find("\n.BI " + roff + " ") != std::string::npos;
    EXPECT_TRUE(listed) << option;
    ++options;
  }
  EXPECT_EQ(options, 12);
}

struct UsageCase {
  std::vector<std::string> args;
  std::string message;  // the first line of standard error
};

TEST(CommandLine, BadCommandLinesAreRefused) {
  const std::vector<UsageCase> cases{
      {{}, "sphergen-import: no FILE given"},
      {{"--altloc", "AB", "x.pdb"},
       "sphergen-import: --altloc takes one letter or 'all', not 'AB'"},
      {{"--model"}, "sphergen-import: --model needs a value"},
      {{"--color", "x.pdb"}, "sphergen-import: unknown option '--color'"},
      {{"--style=balls", "x.pdb"},
       "sphergen-import: --style takes spacefill, ball-and-stick or sticks, not 'balls'"},
      {{"--colour", "violet", "x.pdb"},
       "sphergen-import: --colour takes element, chain, residue, bfactor or one colour of white, "
       "grey, red, orange, yellow, green, cyan, blue, purple, magenta, pink and brown, not "
       "'violet'"},
      {{"--select", "/A/B/C/D/E", "x.pdb"},
       "sphergen-import: --select takes a selection in gemmi's syntax, such as /1/A/10-50 or "
       "[C,N,O]; not '/A/B/C/D/E': Invalid selection syntax (at model number): /A/B/C/D/E"},
      {{"--select=", "x.pdb"},
       "sphergen-import: --select takes a selection in gemmi's syntax, such as /1/A/10-50 or "
       "[C,N,O]; not '': it is empty"},
      {{"x.pdb", "A", "B"}, "sphergen-import: give FILE and at most one NAME ('B' is a third)"},
      {{"x.pdb", "a.dat"},
       "sphergen-import: give NAME without a suffix or '.', as to sphergen: 'a.dat'"},
      {{"--format", "nosuch", kPeptide.string(), "X"}, ""},
  };
  for (const UsageCase& usage : cases) {
    TempDir dir;
    const RunResult result = run(kImport, usage.args, dir.path);
    if (usage.message.empty()) {
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_EQ(result.errors, "sphergen-import: " + kPeptide.string() +
                                   ": no reader for the format 'nosuch': give pdb, mmcif or a "
                                   "format of 'obabel -L formats'\n");
      continue;
    }
    EXPECT_EQ(result.exitStatus, 2) << usage.message;
    EXPECT_EQ(result.errors, usage.message + "\nTry 'sphergen-import --help'.\n");
    EXPECT_TRUE(fs::is_empty(dir.path));
  }
}

TEST(CommandLine, HelpAndVersion) {
  TempDir dir;
  const RunResult help = run(kImport, {"--help"}, dir.path);
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.output.rfind("Usage: sphergen-import [OPTION]... FILE [NAME]\n", 0), 0u);
  const RunResult version = run(kImport, {"--version"}, dir.path);
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output.rfind("sphergen-import ", 0), 0u);
}

}  // namespace
}  // namespace sg::test
