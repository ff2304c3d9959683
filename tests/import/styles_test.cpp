// sphergen-import's and sphergen-scene's picture styles, colour schemes and selections, as
// users run them on the structure files of Debian's packages: the bonds against Open
// Babel's own count, the atoms of a selection against gemmi's own selection, the colour
// groups as the data file's types, and the pictures' colours from POV-Ray's pixels.
#include <gtest/gtest.h>

#include <openbabel/mol.h>
#include <openbabel/obconversion.h>
#include <openbabel/oberror.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// gemmi's selections print through stb_sprintf, which Debian's gemmi leaves out.
#define USE_STD_SNPRINTF 1
#include <gemmi/gz.hpp>
#include <gemmi/mmread.hpp>
#include <gemmi/select.hpp>

#include "import/styles.h"
#include "support/harness.h"
#include "support/picture.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kImport = SPHERGEN_IMPORT_BINARY;
const fs::path kScene = SPHERGEN_SCENE_BINARY;
const fs::path kDioxin = "/usr/share/doc/openbabel/examples/dioxin.mol2";
// HIV protease: chains A and B, a ligand and waters, with CONECT records for the ligand.
const fs::path kProtease = "/usr/share/pymol/data/tut/1hpv.pdb";
const fs::path kPeptide = "/usr/share/pymol/test/dat/3al1.pdb";
// The status of a scene or picture that would replace a file it is made from.
constexpr int kFileAlreadyOpen = 55;
// Heat-labile enterotoxin: seven chains and waters, no alternate locations.
const fs::path kToxin = "/usr/share/pymol/data/demo/1tii.pdb";

RunResult run(const fs::path& program, std::vector<std::string> args, const fs::path& dir) {
  return runProgram(program, {.args = std::move(args), .dir = dir});
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct Atom {
  double x = 0, y = 0, z = 0, radius = 0;  // as the data file writes them
  long type = 0;
};

struct Dat {
  std::vector<std::string> header;
  std::vector<Atom> atoms;
};

Dat readDat(const fs::path& path) {
  Dat dat;
  for (const std::string& line : linesOf(readFile(path))) {
    if (!line.starts_with("atomlocation(")) {
      dat.header.push_back(line);
      continue;
    }
    std::vector<double> values;
    std::istringstream fields(line.substr(line.find('(') + 1));
    std::string field;
    while (std::getline(fields, field, ',')) values.push_back(std::stod(field));
    EXPECT_EQ(values.size(), 8u) << line;
    values.resize(8);
    dat.atoms.push_back({values[0], values[1], values[2], values[3], std::lround(values[7])});
  }
  return dat;
}

std::string headerValue(const Dat& dat, const std::string& key) {
  for (const std::string& line : dat.header) {
    if (line.starts_with(key + ": ")) return line.substr(key.size() + 2);
  }
  return "(no " + key + " line)";
}

// The "Sphergen_Bond(<...>, <...>, ...)" lines of a bonds' file.
std::vector<std::string> bondLines(const fs::path& path) {
  std::vector<std::string> bonds;
  for (const std::string& line : linesOf(readFile(path))) {
    if (line.starts_with("Sphergen_Bond(")) bonds.push_back(line);
  }
  return bonds;
}

// Open Babel's bonds of its own reading of the file's first molecule.
unsigned babelBonds(const fs::path& file, const std::string& format) {
  // Its warnings of the files' oddities are no part of the test.
  OpenBabel::obErrorLog.SetOutputLevel(OpenBabel::obError);
  OpenBabel::OBConversion conversion;
  conversion.SetInFormat(format.c_str());
  OpenBabel::OBMol molecule;
  std::ifstream in(file);
  if (!conversion.Read(&molecule, &in)) return 0;
  return molecule.NumBonds();
}

// "<-1.861, 3.121, 0.290>" of an atom line's centre.
std::string centre(const Atom& atom) {
  char text[128];
  std::snprintf(text, sizeof text, "<%.3f, %.3f, %.3f>", atom.x / 100, atom.y / 100, atom.z / 100);
  return text;
}

// Each bonded style draws one cylinder per bond of Open Babel's, from atom centre to atom
// centre, with the style's balls: for dioxin (a file with a bond block) the file's 24
// bonds, for PDB files (read by gemmi) Open Babel's reading of CONECT records and its
// perception, of every alternate location of the peptide where all are kept, and the one
// bond of two atoms too far apart for any perception that a CONECT record joins.
TEST(Styles, DrawOpenBabelsBondsBetweenTheAtoms) {
  struct Case {
    fs::path file;
    std::string format, name;
    std::vector<std::string> options;
    double radius;  // of carbon, in angstrom
  };
  TempDir fixtures;
  const fs::path far = fixtures.path / "far.pdb";
  writeFile(far,
            "ATOM      1  C1  LIG A   1       0.000   0.000   0.000  1.00  0.00           C\n"
            "ATOM      2  C2  LIG A   1       3.000   0.000   0.000  1.00  0.00           C\n"
            "CONECT    1    2\n"
            "END\n");
  const std::vector<Case> cases{
      {kDioxin, "mol2", "DIOXIN", {"--style", "ball-and-stick"}, 0.3 * 1.7},
      {kDioxin, "mol2", "DIOXIN", {"--style", "sticks"}, 0.2},
      {kProtease, "pdb", "1HPV", {"--style", "sticks"}, 0.2},
      {kPeptide, "pdb", "3AL1", {"--style", "ball-and-stick", "--altloc", "all"}, 0.3 * 1.7},
      {far, "pdb", "FAR", {"--style", "sticks"}, 0.2},
  };
  EXPECT_EQ(babelBonds(kDioxin, "mol2"), 24u);
  EXPECT_EQ(babelBonds(far, "pdb"), 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.options[1]);
    TempDir dir;
    const unsigned expected = babelBonds(c.file, c.format);
    ASSERT_GT(expected, 0u);
    std::vector<std::string> args = c.options;
    args.push_back(c.file.string());
    const RunResult imported = run(kImport, args, dir.path);
    ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
    const std::string count = std::to_string(expected);
    const std::string bondsText = count + (expected == 1 ? " bond" : " bonds");
    EXPECT_TRUE(imported.output.ends_with("; " + bondsText + " in " + c.name + ".bonds.inc\n"))
        << imported.output;
    const Dat dat = readDat(dir.path / (c.name + ".dat"));
    EXPECT_EQ(headerValue(dat, "bonds"), c.name + ".bonds.inc (" + bondsText + ")");
    std::set<std::string> centres;
    for (const Atom& atom : dat.atoms) {
      centres.insert(centre(atom));
      if (atom.type == 6) {
        ASSERT_NEAR(atom.radius * 10, c.radius, 1e-4);
      }
    }
    const std::vector<std::string> bonds = bondLines(dir.path / (c.name + ".bonds.inc"));
    EXPECT_EQ(bonds.size(), expected);
    for (const std::string& bond : bonds) {
      const std::size_t open = bond.find('<');
      const std::size_t middle = bond.find('<', open + 1);
      const std::string first = bond.substr(open, bond.find('>', open) + 1 - open);
      const std::string second = bond.substr(middle, bond.find('>', middle) + 1 - middle);
      ASSERT_TRUE(centres.contains(first) && centres.contains(second) && first != second) << bond;
    }
  }
}

// The defaults, given or not, write the data file that the importer has always written.
TEST(Styles, SpacefillInElementColoursIsTodaysDataFile) {
  TempDir dir;
  ASSERT_EQ(run(kImport, {kPeptide.string(), "PLAIN"}, dir.path).exitStatus, 0);
  ASSERT_EQ(
      run(kImport, {"--style=spacefill", "--colour=element", kPeptide.string(), "GIVEN"}, dir.path)
          .exitStatus,
      0);
  EXPECT_EQ(readFile(dir.path / "GIVEN.dat"), readFile(dir.path / "PLAIN.dat"));
  EXPECT_FALSE(fs::exists(dir.path / "GIVEN.bonds.inc"));
}

// --select keeps the atoms of gemmi's own selection of the same text, from the PDB file and
// from the mmCIF file that gemmi makes of it.
TEST(Selections, KeepWhatGemmiSelects) {
  TempDir dir;
  const fs::path cif = dir.path / "1tii.cif";
  const std::string command = "cd '" + dir.path.string() + "' && gemmi convert '" +
                              kToxin.string() + "' 1tii.cif >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const gemmi::Structure structure = gemmi::read_structure(gemmi::MaybeGzipped(kToxin));
  for (const std::string text : {"A", "/1/D/10-50", "[C,N,O]", "(HOH)", "A/*/CA",
                                 "/*/*/25-30/N,CA,C,O", ";b>40", "/*/*/(SER,THR)/[O]", "!A"}) {
    const gemmi::Selection selection(text);
    const std::size_t expected = gemmi::count_atom_sites(structure.models.at(0), &selection);
    ASSERT_GT(expected, 0u) << text;
    for (const fs::path& file : {kToxin, cif}) {
      const RunResult imported = run(kImport, {"--select", text, file.string(), "SEL"}, dir.path);
      ASSERT_EQ(imported.exitStatus, 0) << text << "\n" << imported.errors;
      EXPECT_EQ(readDat(dir.path / "SEL.dat").atoms.size(), expected) << text << " " << file;
      EXPECT_NE(imported.errors.find(" atoms not in --select"), std::string::npos)
          << imported.errors;
    }
  }
  // Open Babel's formats by the same rules, where they name what a selection looks at.
  const RunResult chlorines = run(kImport, {"--select", "[Cl]", kDioxin.string()}, dir.path);
  ASSERT_EQ(chlorines.exitStatus, 0) << chlorines.errors;
  EXPECT_EQ(chlorines.output,
            "Wrote DIOXIN.dat: 4 atoms of " + kDioxin.string() + ", model 1 (Cl 4)\n");
  const RunResult none = run(kImport, {"--select", "[Fe]", kDioxin.string()}, dir.path);
  EXPECT_EQ(none.exitStatus, 1);
  EXPECT_NE(none.errors.find("no atom is left to write: 22 atoms not in --select"),
            std::string::npos)
      << none.errors;
}

// The enterotoxin written by Open Babel as MOL2 (residues and atom names, no chains or
// B-factors) and as SDF (elements alone): a selection picks gemmi's atoms of the PDB file
// by what the format names, and no atom by what it does not; an atom without a chain is
// in none, so "!A" picks them all.
TEST(Selections, OpenBabelFormatsSelectByWhatTheyName) {
  TempDir dir;
  for (const std::string format : {"mol2", "sdf"}) {
    const std::string command = "cd '" + dir.path.string() + "' && obabel -ipdb '" +
                                kToxin.string() + "' -o" + format + " -O 1tii." + format +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  const gemmi::Structure structure = gemmi::read_structure(gemmi::MaybeGzipped(kToxin));
  const auto gemmiCount = [&](const std::string& text) {
    const gemmi::Selection selection(text);
    return gemmi::count_atom_sites(structure.models.at(0), &selection);
  };
  const std::size_t all = gemmiCount("/1");
  constexpr std::size_t kNone = 0;
  constexpr std::size_t kGemmi = 1;
  constexpr std::size_t kAll = 2;
  struct Case {
    std::string text;
    std::size_t mol2, sdf;  // kNone, kGemmi or kAll
  };
  const std::vector<Case> cases{
      {"[C,N,O]", kGemmi, kGemmi},
      {"[S]", kGemmi, kGemmi},
      {"(HOH)", kGemmi, kNone},
      {"*/*/CA", kGemmi, kNone},
      {"/*/*/25-30/N,CA,C,O", kGemmi, kNone},
      {"A", kNone, kNone},
      {"A/*/CA", kNone, kNone},
      {"!A", kAll, kAll},
      {";b>40", kNone, kNone},
  };
  for (const Case& c : cases) {
    const std::size_t expected[] = {c.mol2, c.sdf};
    std::size_t format = 0;
    for (const std::string file : {"1tii.mol2", "1tii.sdf"}) {
      SCOPED_TRACE(c.text + " " + file);
      const std::size_t want = expected[format++];
      const std::size_t atoms = want == kGemmi ? gemmiCount(c.text) : want == kAll ? all : 0;
      ASSERT_GT(gemmiCount(c.text), 0u);
      const RunResult imported = run(kImport, {"--select", c.text, file, "SEL"}, dir.path);
      if (atoms == 0) {
        EXPECT_EQ(imported.exitStatus, 1);
        EXPECT_NE(imported.errors.find("no atom is left to write: " + std::to_string(all) +
                                       " atoms not in --select"),
                  std::string::npos)
            << imported.errors;
        continue;
      }
      ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
      EXPECT_EQ(readDat(dir.path / "SEL.dat").atoms.size(), atoms);
    }
  }
}

// Each colour scheme's groups are the data file's types, each type value its colour.
TEST(Colours, GroupsAreTypesOfTheirColour) {
  TempDir dir;
  const gemmi::Structure structure = gemmi::read_structure(gemmi::MaybeGzipped(kToxin));
  std::vector<double> bfactors;
  std::map<std::string, std::size_t> chainAtoms;
  for (const gemmi::Chain& chain : structure.models.at(0).chains) {
    for (const gemmi::Residue& residue : chain.residues) {
      for (const gemmi::Atom& atom : residue.atoms) {
        bfactors.push_back(atom.b_iso);
        ++chainAtoms[chain.name];
      }
    }
  }
  const auto typesOf = [&](const std::string& scheme) {
    const RunResult imported = run(kImport, {"--colour", scheme, kToxin.string()}, dir.path);
    EXPECT_EQ(imported.exitStatus, 0) << imported.errors;
    const Dat dat = readDat(dir.path / "1TII.dat");
    EXPECT_EQ(headerValue(dat, "colours").rfind(scheme + "; each type value is its group's", 0),
              0u);
    return dat;
  };

  const Dat orange = typesOf("orange");
  for (const Atom& atom : orange.atoms) ASSERT_EQ(atom.type, 0xFF8000);

  const Dat chains = typesOf("chain");
  std::map<long, std::size_t> perType;
  for (const Atom& atom : chains.atoms) ++perType[atom.type];
  std::vector<std::size_t> groupSizes, chainSizes;
  for (const auto& [type, atoms] : perType) groupSizes.push_back(atoms);
  for (const auto& [chain, atoms] : chainAtoms) chainSizes.push_back(atoms);
  std::sort(groupSizes.begin(), groupSizes.end());
  std::sort(chainSizes.begin(), chainSizes.end());
  EXPECT_EQ(groupSizes, chainSizes);

  // The ramp: blue at the lowest B-factor, red at the highest.
  const Dat ramp = typesOf("bfactor");
  ASSERT_EQ(ramp.atoms.size(), bfactors.size());
  const auto lowest = std::min_element(bfactors.begin(), bfactors.end()) - bfactors.begin();
  const auto highest = std::max_element(bfactors.begin(), bfactors.end()) - bfactors.begin();
  EXPECT_EQ(ramp.atoms[static_cast<std::size_t>(lowest)].type, sg::rampColour(0));
  EXPECT_EQ(ramp.atoms[static_cast<std::size_t>(highest)].type, sg::rampColour(sg::kRampSteps - 1));
  EXPECT_GT(ramp.atoms[static_cast<std::size_t>(highest)].type >> 16,
            ramp.atoms[static_cast<std::size_t>(highest)].type & 0xFF);

  const RunResult noBfactors = run(kImport, {"--colour", "bfactor", kDioxin.string()}, dir.path);
  EXPECT_EQ(noBfactors.exitStatus, 1);
  EXPECT_NE(noBfactors.errors.find("--colour bfactor: the file gives no B-factors"),
            std::string::npos)
      << noBfactors.errors;
}

// Eleven chains are eleven types in two data files, and the scene gives each its own
// colour.
TEST(Colours, MoreThanNineGroupsKeepTheirOwnColours) {
  TempDir dir;
  std::string pdb;
  for (int i = 0; i < 11; ++i) {
    char line[100];
    std::snprintf(line, sizeof line,
                  "ATOM  %5d  CA  ALA %c%4d    %8.3f%8.3f%8.3f  1.00 10.00           C\n", i + 1,
                  'A' + i, i + 1, 4.0 * i, 0.0, 0.0);
    pdb += line;
  }
  writeFile(dir.path / "chains.pdb", pdb + "END\n");
  const RunResult scene = run(kScene, {"--colour", "chain", "chains.pdb"}, dir.path);
  ASSERT_EQ(scene.exitStatus, 0) << scene.errors;
  EXPECT_NE(scene.output.find("; chain J, chain K in CHAINS2.dat\n"), std::string::npos)
      << scene.output;
  std::set<std::string> colours;
  for (const std::string& line : linesOf(readFile(dir.path / "CHAINS.pov"))) {
    if (line.starts_with("// molo") && line.find("no atoms") == std::string::npos) {
      colours.insert(line.substr(line.find(", type ")));
    }
  }
  EXPECT_EQ(colours.size(), 11u);
  std::set<std::string> declared;
  bool counting = false;
  for (const std::string& line : linesOf(readFile(dir.path / "CHAINS.pov"))) {
    // A texture declared after a comment of a slot that holds atoms.
    if (line.starts_with("// molo")) counting = line.find("no atoms") == std::string::npos;
    if (counting && line.starts_with("#declare molo")) {
      declared.insert(line.substr(line.find("srgb")));
      counting = false;
    }
  }
  EXPECT_EQ(declared.size(), 11u);
}

// The share of a picture's pixels whose colour is near `rgb` in hue: the channels in the
// same order and proportions within a tolerance, at any brightness above the background.
double shareNear(const Image& image, std::uint32_t rgb) {
  const double want[3] = {static_cast<double>(rgb >> 16 & 0xFF),
                          static_cast<double>(rgb >> 8 & 0xFF), static_cast<double>(rgb & 0xFF)};
  const double wantSum = want[0] + want[1] + want[2];
  std::size_t near = 0;
  for (const auto& pixel : image.pixels) {
    const double sum = pixel[0] + pixel[1] + pixel[2];
    if (sum < 60) continue;
    double off = 0;
    for (std::size_t c = 0; c < 3; ++c) off += std::abs(pixel[c] / sum - want[c] / wantSum);
    if (off < 0.12) ++near;
  }
  return static_cast<double>(near) / static_cast<double>(image.pixels.size());
}

// A two-chain protein coloured by chain shows both chains' colours; by element, neither.
TEST(Pictures, TwoChainsShowTwoColours) {
  TempDir dir;
  fs::copy_file(kProtease, dir.path / "1hpv.pdb");
  const RunResult scene =
      run(kScene, {"--colour", "chain", "--select", "A,B", "--style", "ball-and-stick", "1hpv.pdb"},
          dir.path);
  ASSERT_EQ(scene.exitStatus, 0) << scene.errors;
  const std::string pov = readFile(dir.path / "1HPV.pov");
  EXPECT_NE(pov.find("#include \"1HPV.bonds.inc\""), std::string::npos);
  const Render chains = render(dir.path, "1HPV");
  ASSERT_EQ(chains.run.exitStatus, 0) << chains.run.errors;
  const double first = shareNear(chains.image, sg::chainColour(0));
  const double second = shareNear(chains.image, sg::chainColour(1));
  EXPECT_GT(first, 0.05);
  EXPECT_GT(second, 0.05);

  // Imported again in today's style: no bonds, and the elements' colours.
  ASSERT_EQ(run(kScene, {"--force", "1hpv.pdb"}, dir.path).exitStatus, 0);
  EXPECT_EQ(readFile(dir.path / "1HPV.pov").find("bonds.inc"), std::string::npos);
  const Render elements = render(dir.path, "1HPV");
  EXPECT_LT(shareNear(elements.image, sg::chainColour(0)), first / 10);
  EXPECT_LT(shareNear(elements.image, sg::chainColour(1)), second / 10);
}

// An import in spacefill removes the bonds' file that an earlier import of the same NAME
// wrote, once NAME.dat is in place; any other file of that name stays: one of another
// NAME's, one of the user's, a link (and the file it leads to), and every file where the
// import fails.
TEST(Styles, SpacefillRemovesOnlyItsOwnOldBonds) {
  TempDir dir;
  fs::copy_file(kDioxin, dir.path / "dioxin.mol2");
  ASSERT_EQ(run(kImport, {"dioxin.mol2", "PLAIN"}, dir.path).exitStatus, 0);
  const std::string plain = readFile(dir.path / "PLAIN.dat");
  ASSERT_EQ(run(kImport, {"--style", "sticks", "dioxin.mol2", "OTHER"}, dir.path).exitStatus, 0);
  const std::string otherBonds = readFile(dir.path / "OTHER.bonds.inc");
  const fs::path bonds = dir.path / "DIOXIN.bonds.inc";

  ASSERT_EQ(run(kImport, {"--style", "sticks", "dioxin.mol2"}, dir.path).exitStatus, 0);
  const RunResult again = run(kImport, {"dioxin.mol2"}, dir.path);
  ASSERT_EQ(again.exitStatus, 0) << again.errors;
  EXPECT_FALSE(fs::exists(fs::symlink_status(bonds)));
  EXPECT_EQ(again.output,
            "Wrote DIOXIN.dat: 22 atoms of dioxin.mol2, model 1 (C 12, O 2, Cl 4, "
            "H 4)\n");
  EXPECT_NE(again.errors.find("DIOXIN.bonds.inc, the bonds of an earlier import, is removed"),
            std::string::npos)
      << again.errors;
  EXPECT_EQ(readFile(dir.path / "DIOXIN.dat"), plain);

  // A failed import removes nothing.
  ASSERT_EQ(run(kImport, {"--style", "sticks", "dioxin.mol2"}, dir.path).exitStatus, 0);
  const std::string own = readFile(bonds);
  EXPECT_EQ(run(kImport, {"--select", "[Fe]", "dioxin.mol2"}, dir.path).exitStatus, 1);
  EXPECT_EQ(readFile(bonds), own);

  const auto keeps = [&](const std::string& what) {
    SCOPED_TRACE(what);
    const std::string before = readFile(bonds);
    const RunResult imported = run(kImport, {"dioxin.mol2"}, dir.path);
    ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
    EXPECT_EQ(imported.errors.find("bonds"), std::string::npos) << imported.errors;
    EXPECT_EQ(readFile(bonds), before);
  };
  writeFile(bonds, otherBonds);
  keeps("another NAME's bonds");
  writeFile(bonds, "// my own bonds\n");
  keeps("the user's file");
  writeFile(bonds, "");
  keeps("an empty file");
  fs::remove(bonds);
  fs::create_symlink("OTHER.bonds.inc", bonds);
  keeps("a link to bonds");
  EXPECT_TRUE(fs::is_symlink(bonds));
  EXPECT_EQ(readFile(dir.path / "OTHER.bonds.inc"), otherBonds);
}

TEST(Styles, BadValuesAndFilesAreRefused) {
  TempDir dir;
  fs::copy_file(kDioxin, dir.path / "dioxin.mol2");
  // The scene passes the options on; the importer's refusal is a bad command line.
  const RunResult style = run(kScene, {"--style", "wireframe", "dioxin.mol2"}, dir.path);
  EXPECT_EQ(style.exitStatus, 2);
  EXPECT_EQ(linesOf(style.errors).at(0),
            "sphergen-import: --style takes spacefill, ball-and-stick or sticks, not 'wireframe'");
  const RunResult select = run(kScene, {"--select", "/x/", "dioxin.mol2"}, dir.path);
  EXPECT_EQ(select.exitStatus, 2);
  EXPECT_TRUE(linesOf(select.errors).at(0).starts_with("sphergen-import: --select takes a "))
      << select.errors;
  // A data file's name has no structure to style.
  writeFile(dir.path / "CAFFEINE.dat", readFile(fs::path(SPHERGEN_MOLECULES) / "CAFFEINE.dat"));
  const RunResult data = run(kScene, {"--style=sticks", "caffeine"}, dir.path);
  EXPECT_EQ(data.exitStatus, 2);
  EXPECT_TRUE(linesOf(data.errors).at(0).starts_with("sphergen-scene: --style, --colour and "))
      << data.errors;
  EXPECT_FALSE(fs::exists(dir.path / "CAFFEINE.pov"));
  // The scene never replaces the bonds' file that it includes.
  ASSERT_EQ(run(kScene, {"--style", "sticks", "dioxin.mol2"}, dir.path).exitStatus, 0);
  const std::string bonds = readFile(dir.path / "DIOXIN.bonds.inc");
  const RunResult over = run(kScene, {"--output", "DIOXIN.bonds.inc", "dioxin"}, dir.path);
  EXPECT_EQ(over.exitStatus, kFileAlreadyOpen);
  EXPECT_NE(over.errors.find("DIOXIN.bonds.inc is the bonds' file; the scene would replace it"),
            std::string::npos)
      << over.errors;
  EXPECT_EQ(readFile(dir.path / "DIOXIN.bonds.inc"), bonds);
  fs::remove(dir.path / "DIOXIN.dat");
  // A file of the bonds' name that the importer did not write is kept, and so is NAME.dat.
  writeFile(dir.path / "DIOXIN.bonds.inc", "// my own bonds\n");
  const RunResult kept = run(kImport, {"--style", "sticks", "dioxin.mol2"}, dir.path);
  EXPECT_EQ(kept.exitStatus, 3);
  EXPECT_NE(kept.errors.find("DIOXIN.bonds.inc would replace a file that sphergen-import did "
                             "not write"),
            std::string::npos)
      << kept.errors;
  EXPECT_EQ(readFile(dir.path / "DIOXIN.bonds.inc"), "// my own bonds\n");
  EXPECT_FALSE(fs::exists(dir.path / "DIOXIN.dat"));
}

}  // namespace
}  // namespace sg::test
