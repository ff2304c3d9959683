// The whole import of an arbitrary structure file, in-process, in a temporary directory
// (under TMPDIR, which fuzz/run.sh points into the build directory): the input's first
// line names the reader (pdb, mmcif, sdf, mol2 or xyz; any other word picks one by its
// bytes) and, after a blank, the options (see `Options` below: the style, the colour
// scheme, a selection and an old bonds' file in place); the rest becomes FILE, and
// importStructure reads it with gemmi or Open Babel and writes OUT.dat.
//
// Checks: an import ends in an ImportError of one line of text, or writes OUT.dat; never a
// WriteError or another exception. A written OUT.dat is header lines, then one line per
// kept atom of the form atomlocation(X,Y,Z,R,0,0,0,T, with CR LF, as many as the atoms
// kept, and no header line holds the atom keyword; X, Y and Z are plain decimals with at
// most two decimals that the converter's own field reader takes without overflow (so
// sphergen can convert every file the importer writes). By element, T is an atomic number
// from 1 to 118 and R its radius text in the style; in another colour scheme, T is a
// colour (the named colour's own) and R one of the style's radii. A bonded style writes
// OUT.bonds.inc, whose bonds are as many as the import counts, each from an atom's centre
// to an atom's centre in those atoms' textures; spacefill removes an old one of OUT's and
// keeps any other file there; a failed import changes neither file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_files.h"
#include "import/dat_file.h"
#include "import/elements.h"
#include "import/import_options.h"
#include "import/importer.h"
#include "import/leak_suppressions.h"
#include "import/source_atom.h"
#include "import/styled_atoms.h"
#include "import/styles.h"
#include "services/errors/run_error.h"
#include "services/numbers/field_reader.h"

// This target is always built with AddressSanitizer and so with LeakSanitizer.
extern "C" const char* __lsan_default_suppressions() { return sg::kOpenBabelLeaks; }

namespace {

namespace fs = std::filesystem;

using sg::fuzz::readAll;

const fs::path& workDirectory() { return sg::fuzz::workDirectory("sgimport"); }

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "import property broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// The readers the fuzzer chooses between, by the first line, and the suffix of FILE.
struct Choice {
  std::string_view line;
  std::string_view format;  // --format
};
constexpr Choice kChoices[] = {
    {"pdb", "pdb"}, {"mmcif", "mmcif"}, {"sdf", "sdf"}, {"mol2", "mol2"}, {"xyz", "xyz"},
};

const Choice& choose(std::string_view line) {
  for (const Choice& choice : kChoices) {
    if (line == choice.line) return choice;
  }
  unsigned sum = 0;
  for (const char c : line) sum += static_cast<unsigned char>(c);
  return kChoices[sum % std::size(kChoices)];
}

bool plainCoordinate(std::string_view text) {
  std::size_t at = text.size() > 0 && text[0] == '-' ? 1 : 0;
  const std::size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  if (at == digits) return false;
  if (at == text.size()) return true;
  if (text[at] != '.') return false;
  const std::size_t decimals = text.size() - at - 1;
  if (decimals < 1 || decimals > 2 || text.back() == '0') return false;
  for (++at; at < text.size(); ++at) {
    if (text[at] < '0' || text[at] > '9') return false;
  }
  return true;
}

// The options, one byte each after the reader's word and a blank, each taken as its
// distance from '0' (so "pdb 21" is sticks in residue colours), any byte missing left at
// its default:
//   1: the style, of kStyles;  2: the colour scheme, of kColours;
//   3: the selection, of kSelections; for its last, the text after the fourth byte;
//   4: what OUT.bonds.inc is before the import, of kOldBonds.
constexpr std::string_view kStyles[] = {"spacefill", "ball-and-stick", "sticks"};
constexpr std::string_view kColours[] = {"element", "chain", "residue", "bfactor", "orange"};
constexpr std::string_view kSelections[] = {
    "",       "A",  "[C,N,O]", "/1/A/1-10",  "(HOH)",      "!A",   ";b>20",
    "*/*/CA", ":A", "/2",      "(!HOH);q<1", "[H,D];b<10", "(raw)"};
constexpr std::string_view kOldBonds[] = {"none", "ours", "another NAME's", "not ours"};

template <std::size_t N>
std::string_view pick(const std::string_view (&table)[N], std::string_view options,
                      std::size_t at) {
  if (at >= options.size()) return table[0];
  return table[static_cast<unsigned char>(options[at] - '0') % N];
}

struct Line {
  std::string_view reader;
  std::string_view options;
};

Line splitFirstLine(std::string_view first) {
  const std::size_t blank = first.find(' ');
  if (blank == std::string_view::npos) return {first, {}};
  return {first.substr(0, blank), first.substr(blank + 1)};
}

// What the atom lines are checked against.
struct Expected {
  sg::Style style = sg::Style::Spacefill;
  sg::ColourChoice colour;
  std::set<std::string> radii;  // the style's radius texts of every element
};

std::string radiusOf(sg::Style style, int atomicNumber) {
  return style == sg::Style::Spacefill ? sg::radiusText(atomicNumber)
                                       : sg::ballRadiusText(style, atomicNumber);
}

// "<1.230, -0.500, 2.000>" of an atom line's coordinates, as the bonds' file writes it.
std::string centreOf(std::string_view x, std::string_view y, std::string_view z) {
  std::string text = "<";
  for (const std::string_view axis : {x, y, z}) {
    char value[64];
    std::snprintf(value, sizeof value, "%.3f", std::stod(std::string(axis)) / 100);
    text += (text.size() > 1 ? ", " : "") + std::string(value);
  }
  return text + ">";
}

// Checks an atom line and adds its centre and type to `types`.
void checkAtomLine(std::string_view line, const Expected& expected,
                   std::map<std::string, std::set<std::string>>& types) {
  static constexpr std::string_view kKeyword = "atomlocation(";
  std::vector<std::string_view> values;
  std::size_t from = kKeyword.size();
  while (from < line.size()) {
    const std::size_t comma = line.find(',', from);
    if (comma == std::string_view::npos)
      fail("an atom line does not end in a comma", std::string(line));
    values.push_back(line.substr(from, comma - from));
    from = comma + 1;
  }
  if (values.size() != 8) fail("an atom line without eight values", std::string(line));
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (!plainCoordinate(values[axis])) fail("a coordinate is no plain decimal", std::string(line));
    try {
      static_cast<void>(sg::readSingle(values[axis], 0.01F));
    } catch (const sg::RunError&) {
      fail("the converter cannot hold a coordinate", std::string(line));
    }
  }
  const long type = std::atol(std::string(values[7]).c_str());
  if (std::to_string(type) != values[7])
    fail("an atom line's type is no number", std::string(line));
  if (expected.colour.scheme == sg::ColourScheme::Element) {
    if (type < 1 || type > 118) fail("an atom line's type is no atomic number", std::string(line));
    if (values[3] != radiusOf(expected.style, static_cast<int>(type))) {
      fail("an atom line's radius is not its element's", std::string(line));
    }
  } else {
    if (type < 0 || type > 0xFFFFFF) fail("an atom line's type is no colour", std::string(line));
    if (expected.colour.scheme == sg::ColourScheme::Named && type != expected.colour.rgb) {
      fail("an atom line's type is not the colour asked for", std::string(line));
    }
    if (!expected.radii.contains(std::string(values[3]))) {
      fail("an atom line's radius is none of the style's", std::string(line));
    }
  }
  if (values[4] != "0" || values[5] != "0" || values[6] != "0") {
    fail("an atom line's zeros are wrong", std::string(line));
  }
  types[centreOf(values[0], values[1], values[2])].insert(std::string(values[7]));
}

// Checks the bonds' file of a bonded style against the atoms' centres and types.
void checkBonds(const std::string& text, long long count,
                const std::map<std::string, std::set<std::string>>& types) {
  if (!text.starts_with(sg::bondsFileStartOf("OUT"))) fail("the bonds' file is not OUT's", text);
  static constexpr std::string_view kBond = "Sphergen_Bond(";
  static constexpr std::string_view kTexture = "Sphergen_Bond_";
  long long bonds = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
      fail("a line of the bonds' file without its end", text.substr(at));
    const std::string_view line = std::string_view(text).substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(kBond)) continue;
    ++bonds;
    // <A>, <B>, Sphergen_Bond_TA, Sphergen_Bond_TB)
    std::size_t from = kBond.size();
    std::string ends[2];
    for (std::string& point : ends) {
      const std::size_t close = line.find('>', from);
      if (line.substr(from, 1) != "<" || close == std::string_view::npos) {
        fail("a bond without its atoms' centres", std::string(line));
      }
      point = std::string(line.substr(from, close + 1 - from));
      from = close + 3;
    }
    for (const std::string& point : ends) {
      const std::size_t stop = line.find_first_of(",)", from);
      const std::string_view texture = line.substr(from, stop - from);
      const auto atom = types.find(point);
      if (atom == types.end()) fail("a bond ends at no atom's centre", std::string(line));
      if (!texture.starts_with(kTexture) ||
          !atom->second.contains(std::string(texture.substr(kTexture.size())))) {
        fail("a bond's half is not in its atom's texture", std::string(line));
      }
      from = stop + 2;
    }
    if (!line.ends_with(")")) fail("a bond line's end", std::string(line));
  }
  if (bonds != count) fail("the bonds' file holds other bonds than the import counts", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\n');
  const std::string_view first =
      end == std::string::npos ? std::string_view(input) : std::string_view(input).substr(0, end);
  const Line line = splitFirstLine(first);
  const Choice& choice = choose(line.reader);
  const std::string bytes = end == std::string::npos ? std::string() : input.substr(end + 1);

  const fs::path dir = workDirectory();
  const fs::path file = dir / "in";
  const fs::path dat = dir / "OUT.dat";
  const fs::path bondsFile = dir / "OUT.bonds.inc";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
  }
  // A structure of more than nine elements is written in parts: OUT.dat, OUT2.dat, ...
  const auto partFile = [&dir](const std::string& name) { return dir / (name + ".dat"); };
  for (int part = 2; part <= 14; ++part) fs::remove(partFile("OUT" + std::to_string(part)));
  fs::remove(dat);
  fs::remove(bondsFile);

  // The options as the command line gives them, and refused as it refuses them.
  const std::string_view selection = pick(kSelections, line.options, 2);
  const std::string selectText = selection == "(raw)" && line.options.size() > 4
                                     ? std::string(line.options.substr(4))
                                     : std::string(selection);
  std::vector<std::string> words{"--style", std::string(pick(kStyles, line.options, 0)), "--colour",
                                 std::string(pick(kColours, line.options, 1))};
  if (!selectText.empty()) words.insert(words.end(), {"--select", selectText});
  words.push_back(file.string());
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  const sg::ParsedImportOptions parsed =
      sg::parseImportOptions(static_cast<int>(argv.size()), argv.data());
  if (!parsed.error.empty()) {
    if (parsed.error.find('\n') != std::string::npos) fail("a usage error of more than a line");
    return 0;
  }
  sg::ImportOptions options = parsed.options;
  options.format = std::string(choice.format);
  Expected expected{options.style, options.colour, {}};
  for (int number = 1; number <= 118; ++number) {
    expected.radii.insert(radiusOf(options.style, number));
  }

  // The file of bonds that an earlier import left, or another file of its name.
  const std::string_view old = pick(kOldBonds, line.options, 3);
  std::string before;
  if (old != "none") {
    before = old == "ours"             ? sg::bondsFileStartOf("OUT") + "1 bond ...\n"
             : old == "another NAME's" ? sg::bondsFileStartOf("OUTER") + "1 bond ...\n"
                                       : std::string("// my own bonds\n");
    std::ofstream out(bondsFile, std::ios::binary | std::ios::trunc);
    out << before;
    if (!out) std::abort();
  }

  try {
    const sg::DatLocator locate = [&partFile](const std::string& name) {
      return sg::DatTarget{partFile(name).string(), name + ".dat"};
    };
    const sg::ImportSummary summary = sg::importStructure(options, "OUT", locate);
    long long atoms = 0;
    std::map<std::string, std::set<std::string>> types;
    for (std::size_t part = 0; part <= summary.partFiles.size(); ++part) {
      const std::string written =
          readAll(part == 0 ? dat : partFile("OUT" + std::to_string(part + 1)));
      bool inAtoms = false;
      for (std::size_t at = 0; at < written.size();) {
        const std::size_t crlf = written.find("\r\n", at);
        if (crlf == std::string::npos) fail("a line of OUT.dat without CR LF");
        const std::string_view text = std::string_view(written).substr(at, crlf - at);
        at = crlf + 2;
        if (text.rfind("atomlocation(", 0) == 0) {
          inAtoms = true;
          checkAtomLine(text, expected, types);
          ++atoms;
        } else if (inAtoms) {
          fail("a header line after the atoms", std::string(text));
        } else if (text.find("atomlocation(") != std::string_view::npos) {
          fail("a header line holds the atom keyword", std::string(text));
        }
      }
    }
    if (atoms != summary.selection.kept || atoms == 0) {
      fail("the atom lines are not the atoms kept", std::to_string(atoms));
    }
    if (options.style != sg::Style::Spacefill) {
      if (old == "not ours") fail("a bonded import replaced a file it did not write");
      if (!fs::exists(bondsFile)) fail("a bonded import wrote no bonds' file");
      checkBonds(readAll(bondsFile), summary.bonds, types);
    } else if (old == "ours" || old == "none") {
      if (fs::exists(bondsFile)) fail("spacefill left OUT's bonds' file");
    } else if (readAll(bondsFile) != before) {
      fail("spacefill changed a bonds' file that is not OUT's");
    }
  } catch (const sg::ImportError& error) {
    if (error.why.empty() || error.why.find('\n') != std::string::npos) {
      fail("an ImportError that is not one line of text", error.why);
    }
    if (error.line < 0) fail("an ImportError with a negative line");
    if (fs::exists(dat)) fail("a failed import wrote OUT.dat");
    if ((old == "none") == fs::exists(bondsFile) ||
        (old != "none" && readAll(bondsFile) != before)) {
      fail("a failed import changed OUT.bonds.inc");
    }
  } catch (const sg::WriteError& error) {
    // The only refusal to write that an import meets here: a bonded style with a file of
    // the bonds' name that it did not write.
    const bool foreign = options.style != sg::Style::Spacefill && old == "not ours";
    if (!foreign || fs::exists(dat) || readAll(bondsFile) != before) {
      fail("OUT.dat could not be written", error.why);
    }
  }
  return 0;
}
