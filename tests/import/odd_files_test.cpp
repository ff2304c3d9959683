// sphergen-import on the files that real programs write beside the standard: ID codes in
// the element columns, names without element columns, virtual sites and dummy atoms, two
// residues at one place. Each is imported in a test directory, and the header's count of
// atoms and its elements, the console's text and the status are checked.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kImport = programUnderTest("SPHERGEN_IMPORT_UNDER_TEST", SPHERGEN_IMPORT_BINARY);

// A PDB atom record: the name's four columns as given (" CA" is padded, "CA" is not), and
// columns 73 on as given.
std::string atom(int serial, const std::string& name, const std::string& residue, int number,
                 double x, const std::string& tail, char altloc = ' ') {
  // The fixed fields fill columns 1 to 66, so 96 bytes hold the record and its closing null with
  // room to spare. The widths are minimums: a name of more than four characters or a residue of
  // more than three would push the later columns out of place. The chain's column stays blank.
  char record[96];
  std::snprintf(record, sizeof record, "ATOM  %5d %-4s%c%-3s  %4d    %8.3f%8.3f%8.3f  1.00 20.00",
                serial, name.c_str(), altloc, residue.c_str(), number, x, 1.0, 2.0);
  // Six blanks take the record from column 66 to 72, so the tail starts in column 73. The element
  // columns 77 and 78 are therefore the tail's fifth and sixth characters: "     O" puts O in
  // column 78, while "1HPV 186" leaves " 1" there, which is no element.
  return std::string(record) + "      " + tail + "\n";
}

struct OddFile {
  std::string label;
  std::string file;
  std::string bytes;
  std::vector<std::string> options;
  // The test also takes the console's text and the number of atom lines from this value, so it
  // must keep the form "7 read, 6 kept, ...".
  std::string atoms;     // the header's "atoms: " line's value
  std::string elements;  // the header's elements
};

// Several cases may share a file name, since each runs in a directory of its own, but their labels
// must stay different after caseName has replaced the punctuation.
std::vector<OddFile> oddFiles() {
  // SER (location A, three atoms) and THR (location B, four atoms) share residue number 1, and
  // GLY's one atom has no location. The default keeps 3 + 1 = 4 of the 8, "--altloc B" keeps 4 + 1
  // = 5, and "all" keeps 8.
  const std::string mmcif =
      "data_micro\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
      "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
      "_atom_site.label_asym_id\n_atom_site.label_seq_id\n_atom_site.Cartn_x\n"
      "_atom_site.Cartn_y\n_atom_site.Cartn_z\n_atom_site.pdbx_PDB_model_num\n"
      "ATOM 1 N N A SER A 1 1.0 2.0 3.0 1\n"
      "ATOM 2 C CA A SER A 1 2.0 2.0 3.0 1\n"
      "ATOM 3 O OG A SER A 1 3.0 2.0 3.0 1\n"
      "ATOM 4 N N B THR A 1 1.1 2.0 3.0 1\n"
      "ATOM 5 C CA B THR A 1 2.1 2.0 3.0 1\n"
      "ATOM 6 O OG1 B THR A 1 3.1 2.0 3.0 1\n"
      "ATOM 7 C CG2 B THR A 1 4.1 2.0 3.0 1\n"
      "ATOM 8 N N . GLY A 2 5.0 2.0 3.0 1\n";
  // Me1 is a united atom that counts as C, and MW is the water's virtual site, so 6 of the 7 atoms
  // are kept.
  const std::string gro =
      "methanol and water\n    7\n"
      "    1MeOH    Me1    1   1.970   1.460   1.209  0.1000  0.2000  0.3000\n"
      "    1MeOH     O2    2   1.978   1.415   1.082  0.1000  0.2000  0.3000\n"
      "    1MeOH     H3    3   1.905   1.460   1.030  0.1000  0.2000  0.3000\n"
      "    2SOL     OW    4   1.736   0.839   0.257  0.1000  0.2000  0.3000\n"
      "    2SOL    HW1    5   1.777   0.781   0.322  0.1000  0.2000  0.3000\n"
      "    2SOL    HW2    6   1.643   0.831   0.274  0.1000  0.2000  0.3000\n"
      "    2SOL     MW    7   1.730   0.831   0.267  0.1000  0.2000  0.3000\n"
      "   1.86206   1.86206   1.86206\n";
  // The dummy atom Du stands between two real ones, so leaving it out must not cost the O after
  // it.
  const std::string mol =
      "dummy\n  test\n\n  3  0  0  0  0  0            999 V2000\n"
      "    1.0000    2.0000    3.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    2.0000    2.0000    3.0000 Du  0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    3.0000    2.0000    3.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "M  END\n";
  // Elements are listed in the order of their first kept atoms. The same letters tell different
  // elements by padding and residue: " CA" in PRO is C but "CA" in UKN is Ca; without element
  // columns, CA is C in ALA and Ca in residue CA, and HG1 is H in THR but Hg in LIG. With
  // --no-water, the site M of a water still counts as a virtual site, which gives 1 + 3 left out
  // and not 4 water atoms.
  return {
      {"ID code and sequence number in columns 73-80",
       "idcode.pdb",
       atom(1, " N", "PRO", 1, 1.0, "1HPV 186") + atom(2, " CA", "PRO", 1, 2.0, "1HPV 187") +
           atom(3, "CA", "UKN", 2, 3.0, "1AKE1839") + atom(4, " PE", "AP5", 3, 4.0, "1AKE1840") +
           atom(5, " O1", "HOH", 4, 5.0, "     O") + atom(6, " N", "LYS", 5, 6.0, "     N1+"),
       {},
       "6 read, 6 kept, 0 left out",
       "N 2, C 1, Ca 1, P 1, O 1"},
      {"AMBER and CHARMM names without element columns",
       "amber.pdb",
       atom(1, "HH31", "ACE", 1, 1.0, "") + atom(2, "CH3", "ACE", 1, 2.0, "") +
           atom(3, "HD1", "HID", 2, 3.0, "") + atom(4, "HG1", "THR", 3, 4.0, "") +
           atom(5, "CA", "ALA", 4, 5.0, "") + atom(6, "CA", "CA", 5, 6.0, "") +
           atom(7, "SE", "MSE", 6, 7.0, "") + atom(8, "1HB", "ALA", 4, 8.0, "") +
           atom(9, "Hg13", "VAL", 7, 9.0, "") + atom(10, "HG1", "LIG", 8, 10.0, ""),
       {},
       "10 read, 10 kept, 0 left out",
       "H 5, C 2, Ca 1, Se 1, Hg 1"},
      {"water model with virtual sites",
       "tip4p.pdb",
       atom(1, " O", "HOH", 1, 1.0, "") + atom(2, " H1", "HOH", 1, 2.0, "") +
           atom(3, " H2", "HOH", 1, 3.0, "") + atom(4, " M", "HOH", 1, 4.0, "") +
           atom(5, " O", "HOH", 2, 5.0, "") + atom(6, " H1", "HOH", 2, 6.0, "") +
           atom(7, " H2", "HOH", 2, 7.0, "") + atom(8, "LP1", "HOH", 2, 8.0, "") +
           atom(9, "EP", "HOH", 2, 9.0, "") + atom(10, " C1", "LIG", 3, 10.0, "     X"),
       {},
       "10 read, 6 kept, 4 left out (4 virtual sites and dummy atoms)",
       "O 2, H 4"},
      {"virtual sites without water",
       "tip4p.pdb",
       atom(1, " O", "HOH", 1, 1.0, "") + atom(2, " H1", "HOH", 1, 2.0, "") +
           atom(3, " H2", "HOH", 1, 3.0, "") + atom(4, " M", "HOH", 1, 4.0, "") +
           atom(5, " C1", "LIG", 2, 5.0, "     C"),
       {"--no-water"},
       "5 read, 1 kept, 4 left out (1 virtual site or dummy atom, 3 water atoms (--no-water))",
       "C 1"},
      {"united atoms and virtual sites (GRO)",
       "mixed.gro",
       gro,
       {},
       "7 read, 6 kept, 1 left out (1 virtual site or dummy atom)",
       "C 1, O 2, H 3"},
      {"dummy atom (MOL)",
       "dummy.mol",
       mol,
       {},
       "3 read, 2 kept, 1 left out (1 virtual site or dummy atom)",
       "C 1, O 1"},
      {"two residues at one place (mmCIF)",
       "micro.cif",
       mmcif,
       {},
       "8 read, 4 kept, 4 left out (4 other alternate locations)",
       "N 2, C 1, O 1"},
      {"two residues at one place, the second (mmCIF)",
       "micro.cif",
       mmcif,
       {"--altloc", "B"},
       "8 read, 5 kept, 3 left out (3 other alternate locations)",
       "N 2, C 2, O 1"},
      {"two residues at one place, both (mmCIF)",
       "micro.cif",
       mmcif,
       {"--altloc", "all"},
       "8 read, 8 kept, 0 left out",
       "N 3, C 3, O 2"},
      {"no element in mmCIF",
       "unknown.cif",
       "data_q\nloop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
       "_atom_site.label_comp_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
       "_atom_site.Cartn_z\n1 ? CA ALA 1.0 2.0 3.0\n2 ? CA CA 2.0 2.0 3.0\n"
       "3 . M HOH 3.0 2.0 3.0\n4 O O HOH 4.0 2.0 3.0\n",
       {},
       "4 read, 3 kept, 1 left out (1 virtual site or dummy atom)",
       "C 1, Ca 1, O 1"},
      {"two residues at one place (PDB)",
       "micro.pdb",
       atom(1, " N", "SER", 1, 1.0, "     N", 'A') + atom(2, " OG", "SER", 1, 2.0, "     O", 'A') +
           atom(3, " N", "THR", 1, 3.0, "     N", 'B') +
           atom(4, " OG1", "THR", 1, 4.0, "     O", 'B') +
           atom(5, " CG2", "THR", 1, 5.0, "     C", 'B') + atom(6, " N", "GLY", 2, 6.0, "     N"),
       {},
       "6 read, 3 kept, 3 left out (3 other alternate locations)",
       "N 2, O 1"},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in OddFile's namespace. It
// keeps a failure's text to the label instead of the whole struct.
void PrintTo(const OddFile& c, std::ostream* out) { *out << c.label; }

// GoogleTest takes only letters, digits and underscores in a parameter's name, and refuses
// duplicates: "dummy atom (MOL)" becomes "dummy_atom__MOL_".
std::string caseName(const ::testing::TestParamInfo<OddFile>& test) {
  std::string name;
  for (const char c : test.param.label) {
    // The cast matters because isalnum is undefined for a negative char.
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  return name;
}

// The leading CR LF ties the key to the start of a line, so a longer key that ends in the same
// word does not match, and neither does a key on the very first line. A missing key gives a text
// that no case expects, so the comparison fails and shows which one it was.
std::string headerValue(const std::string& dat, const std::string& key) {
  const std::size_t at = dat.find("\r\n" + key + ": ");
  if (at == std::string::npos) return "(no " + key + " line)";
  // Skips the CR LF, the key and ": "; for "atoms" that is 2 + 5 + 2 = 9 characters.
  const std::size_t from = at + 2 + key.size() + 2;
  return dat.substr(from, dat.find("\r\n", from) - from);
}

class OddFiles : public ::testing::TestWithParam<OddFile> {};

// One expected count is checked in three places: the console's text, the header and the atom lines
// themselves, so a header that disagrees with the data below it fails too.
TEST_P(OddFiles, GetInWithTheAtomsAViewerShows) {
  const OddFile& odd = GetParam();
  TempDir dir;
  writeFile(dir.path / odd.file, odd.bytes);
  std::vector<std::string> args = odd.options;
  // The options come first, then the input and the NAME, which makes the data file OUT.dat for
  // every case.
  args.insert(args.end(), {odd.file, "OUT"});
  const RunResult imported = runProgram(kImport, {.args = args, .dir = dir.path});
  // Stops here on failure, since the checks below need OUT.dat.
  ASSERT_EQ(imported.exitStatus, 0) << imported.errors;
  // The console's count is the header's with "atoms": "6 atoms read, 6 kept, ...".
  std::string counted = odd.atoms;
  // The first " read" follows the first number. A case without that word would make insert throw.
  counted.insert(counted.find(" read"), " atoms");
  EXPECT_EQ(imported.errors, "sphergen-import: " + odd.file + ": " + counted + "\n");
  const std::string dat = readFile(dir.path / "OUT.dat");
  EXPECT_EQ(headerValue(dat, "atoms"), odd.atoms);
  EXPECT_EQ(headerValue(dat, "elements in the order of the include file's slots"), odd.elements);
  std::size_t lines = 0;
  // Resuming one character on finds each later occurrence without meeting the same one again.
  for (std::size_t at = dat.find("atomlocation("); at != std::string::npos;
       at = dat.find("atomlocation(", at + 1)) {
    ++lines;
  }
  // The first ", " ends the "read" part, and stoul stops at the blank after the number: "7 read, 6
  // kept, ..." gives 6.
  const std::size_t kept = std::stoul(odd.atoms.substr(odd.atoms.find(", ") + 2));
  EXPECT_EQ(lines, kept);
}

INSTANTIATE_TEST_SUITE_P(Import, OddFiles, ::testing::ValuesIn(oddFiles()), caseName);

// Every refusal names the line it comes from, also where the library that read the file
// does not.
struct Refusal {
  std::string label;
  std::string file;
  std::string bytes;
  // Compared exactly, with the final line feed.
  std::string message;  // the whole of standard error
};

TEST(Refusals, NameTheirLine) {
  const Refusal refusals[] = {
      {"a CIF file by the name of a PDB file", "cif.pdb", "data_x\n_cell.length_a 10\n",
       "sphergen-import: cif.pdb line 1: Incorrect file format (perhaps it is cif not pdb?)\n"},
      {"a name that tells no element", "odd.pdb",
       atom(1, " C1", "LIG", 1, 1.0, "") + atom(2, "QQ", "LIG", 1, 2.0, "1ABC 002"),
       "sphergen-import: odd.pdb line 2: the element of atom 'QQ' cannot be told\n"},
      {"an XYZ file Open Babel reads no molecule from", "cut.xyz", "3\nwater\nO 0 0 0\nH 1 0\n",
       "sphergen-import: cut.xyz line 1: Open Babel read no molecule from it as xyz\n"},
      {"an SDF file whose second molecule has no coordinates", "two.sdf",
       "x\n  test\n\n  1  0  0  0  0  0            999 V2000\n"
       "    1.0000    2.0000    3.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n$$$$\n"
       "y\n  test\n\n  1  0  0  0  0  0            999 V2000\n"
       "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\nM  END\n$$$$\n",
       "sphergen-import: two.sdf line 8: molecule 2, which starts on this line, has no "
       "coordinates in this format (sdf)\n"},
  };
  for (const Refusal& refusal : refusals) {
    // A new directory for each refusal keeps one case's files from reaching the next.
    TempDir dir;
    writeFile(dir.path / refusal.file, refusal.bytes);
    const RunResult imported = runProgram(kImport, {.args = {refusal.file}, .dir = dir.path});
    // These checks do not stop the loop, so one wrong refusal does not hide the others; the label
    // tells which one failed.
    EXPECT_EQ(imported.exitStatus, 1) << refusal.label;
    EXPECT_EQ(imported.output, "") << refusal.label;
    EXPECT_EQ(imported.errors, refusal.message) << refusal.label;
  }
}

}  // namespace
}  // namespace sg::test
