#include "import/import_options.h"

#include <cctype>
#include <optional>

#include "import/atom_selection.h"

#include "services/text/command_words.h"

namespace sg {

namespace {

constexpr std::string_view kUsage =
    "Usage: sphergen-import [OPTION]... FILE [NAME]\n"
    "Writes NAME.dat, the atom data file that sphergen converts, from the structure file\n"
    "FILE: PDB or PDBx/mmCIF (read by gemmi), XYZ, SDF/MOL, MOL2 or any other format that\n"
    "Open Babel reads; gzip-compressed too. NAME is FILE's name up to its first '.', taken\n"
    "in upper case as sphergen takes it (4jsv.cif.gz gives 4JSV.dat), or where sphergen\n"
    "takes no such name a short one made from it, free here or the same file's before\n"
    "(\"my protein.cif\" gives MY_PROTE.dat).\n"
    "\n"
    "  --model N        the model N (the Nth molecule of a file that is no PDB or mmCIF)\n"
    "                   instead of the first\n"
    "  --altloc L       atoms without alternate locations and those of location L\n"
    "                   (default: each atom's first location; 'all' keeps them all)\n"
    "  --no-hydrogens   leave out hydrogen atoms\n"
    "  --no-water       leave out water molecules\n"
    "  --format FMT     the format, where FILE's suffix does not tell it: pdb, mmcif, or an\n"
    "                   Open Babel format such as xyz, sdf, mol2 (obabel -L formats)\n"
    "  --max-size SIZE  the most bytes FILE may have once uncompressed (default 1G); SIZE\n"
    "                   in bytes or with K, M, G or T (powers of 1024)\n"
    "  --style STYLE    spacefill (default), ball-and-stick or sticks; the bonds go to\n"
    "                   NAME.bonds.inc beside NAME.inc\n"
    "  --colour SCHEME  element (default), chain, residue (amino acids by kind), bfactor\n"
    "                   (blue-white-red) or one colour: white, grey, red, orange, yellow,\n"
    "                   green, cyan, blue, purple, magenta, pink, brown\n"
    "  --select SEL     only the atoms of a selection in gemmi's syntax, such as\n"
    "                   /1/A/10-50 (model 1, chain A, residues 10-50), [C,N,O], (HEM)\n"
    "  --all-models     every model (every molecule of a file that is no PDB or mmCIF)\n"
    "                   to a data file of its own: NAME1.dat, NAME2.dat, ... (NAME cut\n"
    "                   to leave room for the number within eight characters)\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 done, 1 FILE cannot be imported (NAME.dat is left as it was), 2 a bad\n"
    "command line, 3 NAME.dat cannot be written. See sphergen-import(1).\n";

bool takesValue(std::string_view option) {
  return option == "--model" || option == "--altloc" || option == "--format" ||
         option == "--max-size" || option == "--style" || option == "--colour" ||
         option == "--select";
}

// The largest --max-size: 2^60 bytes (an exbibyte), far beyond any memory, and far enough
// below 2^64 that the reading's count of one byte more cannot wrap.
constexpr std::uint64_t kLargestMaxSize = std::uint64_t{1} << 60;

// "1000", "64K", "3G": bytes, or a multiple of a power of 1024. Zero when it is none.
std::uint64_t sizeValue(std::string_view text) {
  std::uint64_t value = 0;
  std::size_t at = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    if (value > kLargestMaxSize) return 0;
    value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
  }
  if (at == 0) return 0;
  int shift = 0;
  if (at + 1 == text.size()) {
    switch (std::toupper(static_cast<unsigned char>(text[at]))) {
      case 'K':
        shift = 10;
        break;
      case 'M':
        shift = 20;
        break;
      case 'G':
        shift = 30;
        break;
      case 'T':
        shift = 40;
        break;
      default:
        return 0;
    }
  } else if (at != text.size()) {
    return 0;
  }
  if (value > (kLargestMaxSize >> shift)) return 0;
  return value << shift;
}

std::string setValue(ImportOptions& options, std::string_view option, std::string_view value) {
  if (option == "--model") {
    if (value.empty()) return "--model needs a model number";
    options.rules.model = std::string(value);
  } else if (option == "--altloc") {
    if (value == "all") {
      options.rules.altloc = AltlocChoice::All;
    } else if (value.size() == 1 && std::isgraph(static_cast<unsigned char>(value[0]))) {
      options.rules.altloc = AltlocChoice::Letter;
      options.rules.altlocLetter = value[0];
    } else {
      return "--altloc takes one letter or 'all', not '" + std::string(value) + "'";
    }
  } else if (option == "--style") {
    const std::optional<Style> style = parseStyle(value);
    if (!style) {
      return "--style takes " + std::string(stylesAllowed()) + ", not '" + std::string(value) + "'";
    }
    options.style = *style;
  } else if (option == "--colour") {
    const std::optional<ColourChoice> colour = parseColour(value);
    if (!colour) return "--colour takes " + coloursAllowed() + ", not '" + std::string(value) + "'";
    options.colour = *colour;
  } else if (option == "--select") {
    const std::string fault = value.empty() ? "it is empty" : selectionFault(std::string(value));
    if (!fault.empty()) {
      return "--select takes a selection in gemmi's syntax, such as /1/A/10-50 or [C,N,O]; "
             "not '" +
             std::string(value) + "': " + fault;
    }
    options.select = std::string(value);
  } else if (option == "--max-size") {
    options.maxSize = sizeValue(value);
    if (options.maxSize == 0) {
      return "--max-size takes a size in bytes, or with K, M, G or T (such as 2G), up to "
             "1048576T; not '" +
             std::string(value) + "'";
    }
  } else {
    if (value.empty()) return "--format needs a format";
    options.format = std::string(value);
  }
  return {};
}

}  // namespace

std::string_view importUsage() { return kUsage; }

ParsedImportOptions parseImportOptions(int argc, const char* const* argv) {
  ParsedImportOptions parsed;
  ImportOptions& options = parsed.options;
  int operands = 0;
  bool noHydrogens = false;
  bool noWater = false;
  const CommandGrammar grammar{{{"--help", &options.help},
                                {"-h", &options.help},
                                {"--version", &options.version},
                                {"--no-hydrogens", &noHydrogens},
                                {"--no-water", &noWater},
                                {"--all-models", &options.allModels}},
                               takesValue};
  parsed.error = readCommandWords(argc, argv, grammar, [&](const CommandWord& word) {
    if (word.kind == WordKind::Option) return setValue(options, word.text, word.value);
    if (operands == 2) {
      return "give FILE and at most one NAME ('" + std::string(word.text) + "' is a third)";
    }
    (operands++ == 0 ? options.file : options.name) = word.text;
    return std::string();
  });
  options.rules.hydrogens = !noHydrogens;
  options.rules.water = !noWater;
  if (!parsed.error.empty()) return parsed;
  if (operands == 0 && !options.help && !options.version) parsed.error = "no FILE given";
  if (operands > 0 && options.file.empty()) parsed.error = "FILE is empty";
  if (options.allModels && options.rules.model) {
    parsed.error = "--all-models and --model do not go together: give one of them";
  }
  return parsed;
}

}  // namespace sg
