#include "import/import_options.h"

#include <cctype>

namespace sg {

namespace {

constexpr std::string_view kUsage =
    "Usage: sphergen-import [OPTION]... FILE [NAME]\n"
    "Writes NAME.dat, the atom data file that sphergen converts, from the structure file\n"
    "FILE: PDB or PDBx/mmCIF (read by gemmi), XYZ, SDF/MOL, MOL2 or any other format that\n"
    "Open Babel reads; gzip-compressed too. NAME is FILE's name up to its first '.', taken\n"
    "in upper case as sphergen takes it (4jsv.cif.gz gives 4JSV.dat).\n"
    "\n"
    "  --model N        the model N (the Nth molecule of a file that is no PDB or mmCIF)\n"
    "                   instead of the first\n"
    "  --altloc L       atoms without alternate locations and those of location L\n"
    "                   (default: each atom's first location; 'all' keeps them all)\n"
    "  --no-hydrogens   leave out hydrogen atoms\n"
    "  --no-water       leave out water molecules\n"
    "  --format FMT     the format, where FILE's suffix does not tell it: pdb, mmcif, or an\n"
    "                   Open Babel format such as xyz, sdf, mol2 (obabel -L formats)\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "Exit status: 0 done, 1 FILE cannot be imported (NAME.dat is left as it was), 2 a bad\n"
    "command line, 3 NAME.dat cannot be written. See sphergen-import(1).\n";

bool takesValue(std::string_view option) {
  return option == "--model" || option == "--altloc" || option == "--format";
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
  bool optionsEnded = false;
  const auto fail = [&parsed](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
      } else if (arg == "--help" || arg == "-h") {
        options.help = true;
      } else if (arg == "--version") {
        options.version = true;
      } else if (arg == "--no-hydrogens") {
        options.rules.hydrogens = false;
      } else if (arg == "--no-water") {
        options.rules.water = false;
      } else {
        const std::size_t equals = arg.find('=');
        const std::string_view option = arg.substr(0, equals);
        if (!takesValue(option)) return fail("unknown option '" + std::string(arg) + "'");
        std::string_view value;
        if (equals != std::string_view::npos) {
          value = arg.substr(equals + 1);
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          return fail(std::string(option) + " needs a value");
        }
        if (std::string error = setValue(options, option, value); !error.empty())
          return fail(error);
      }
      continue;
    }
    if (operands == 0) {
      options.file = arg;
    } else if (operands == 1) {
      options.name = arg;
    } else {
      return fail("give FILE and at most one NAME ('" + std::string(arg) + "' is a third)");
    }
    ++operands;
  }
  if (operands == 0 && !options.help && !options.version) return fail("no FILE given");
  if (operands > 0 && options.file.empty()) return fail("FILE is empty");
  return parsed;
}

}  // namespace sg
