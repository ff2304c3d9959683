#include "import/importer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gemmi/mmread.hpp>
#include <optional>

#include "import/babel_files.h"
#include "import/dat_file.h"
#include "import/decimal_text.h"
#include "import/elements.h"
#include "import/gemmi_files.h"
#include "import/input_file.h"

namespace sg {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKeyword = "atomlocation(";
// Titles longer than this are cut in the header, which stays a few short lines.
constexpr std::size_t kLongestTitle = 100;
// Atomic numbers 1 to 118, and 0 unused.
constexpr std::size_t kElementSlots = 119;

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

ReaderChoice gemmiChoice(Reader reader) {
  return ReaderChoice{reader,
                      {},
                      std::string(reader == Reader::Pdb ? "PDB" : "PDBx/mmCIF") +
                          ", read by gemmi " + gemmiVersion()};
}

ReaderChoice babelChoice(const std::string& format) {
  return ReaderChoice{
      Reader::Babel, format,
      babelDescription(format) + " (" + format + "), read by Open Babel " + babelVersion()};
}

// Where an atom is, for a message: its line, or its place in its model.
ImportError atomError(const SourceAtom& atom, const std::string& why) {
  if (atom.line > 0) return ImportError{atom.line, why};
  return ImportError{0,
                     "model " + atom.model + ", atom " + std::to_string(atom.ordinal) + ": " + why};
}

// `uncertainty`: the format writes a standard uncertainty after a value (mmCIF).
std::string coordinate(const SourceAtom& atom, const std::string& text, char axis,
                       bool uncertainty) {
  const std::string which = std::string("the atom's ") + axis + " coordinate";
  if (text.empty()) throw atomError(atom, which + " is blank");
  const std::optional<std::string> hundredths =
      uncertainty || !endsInUncertainty(text) ? hundredthsText(text) : std::nullopt;
  if (!hundredths) throw atomError(atom, which + " '" + text + "' is no number");
  if (!converterHolds(*hundredths)) {
    throw atomError(
        atom, which + " '" + text + "' is beyond ±3.4 × 10^38, the largest that sphergen holds");
  }
  return *hundredths;
}

}  // namespace

std::string defaultName(const std::string& file) {
  std::string name = fs::path(file).filename().string();
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

ReaderChoice chooseReader(const std::string& file, const std::string& format) {
  if (!format.empty()) {
    const std::string wanted = lowerCase(format);
    if (wanted == "pdb" || wanted == "ent") return gemmiChoice(Reader::Pdb);
    if (wanted == "mmcif") return gemmiChoice(Reader::Mmcif);
    if (babelReads(wanted)) return babelChoice(wanted);
    throw ImportError{0, "no reader for the format '" + format +
                             "': give pdb, mmcif or a format of 'obabel -L formats'"};
  }
  std::string name = lowerCase(fs::path(file).filename().string());
  if (endsWith(name, ".gz")) name.erase(name.size() - 3);
  switch (gemmi::coor_format_from_ext(name)) {
    case gemmi::CoorFormat::Pdb:
      return gemmiChoice(Reader::Pdb);
    case gemmi::CoorFormat::Mmcif:
      return gemmiChoice(Reader::Mmcif);
    default:
      break;
  }
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot + 1 < name.size()) {
    const std::string suffix = name.substr(dot + 1);
    if (babelReads(suffix)) return babelChoice(suffix);
    throw ImportError{0, "unknown format: neither gemmi nor Open Babel reads '." + suffix +
                             "' files; give --format"};
  }
  throw ImportError{0, "unknown format: the name has no suffix; give --format"};
}

ImportSummary importStructure(const ImportOptions& options, const std::string& datPath,
                              const std::string& datShown) {
  ImportSummary summary;
  summary.choice = chooseReader(options.file, options.format);
  summary.datFile = datShown;
  Selection& selection = summary.selection;
  selection.rules = options.rules;

  // The output must never be the input, by whatever name or link: the import would cut it.
  struct stat input {};
  struct stat output {};
  if (::stat(options.file.c_str(), &input) == 0 && ::stat(datPath.c_str(), &output) == 0 &&
      input.st_dev == output.st_dev && input.st_ino == output.st_ino) {
    throw ImportError{0, "it is the same file as " + datShown +
                             ", which the import would "
                             "replace; nothing was written"};
  }

  const std::string bytes = readStructureFile(options.file, options.maxSize);
  std::string body;
  // Per atomic number: the line's end after the coordinates, ",R,0,0,0,T,", and the atoms.
  std::vector<std::string> tails(kElementSlots);
  std::vector<long long> perElement(kElementSlots, 0);
  const bool uncertainty = summary.choice.reader == Reader::Mmcif;
  const AtomVisit keep = [&](const SourceAtom& atom) {
    const bool kept = decide(selection, atom) == Verdict::Keep;
    if (atom.atomicNumber == 0 && inChosenModel(selection, atom.model)) {
      throw atomError(atom, "the element of atom '" + atom.elementText + "' cannot be told");
    }
    if (!kept) return;
    const std::size_t number = static_cast<std::size_t>(atom.atomicNumber);
    std::string& tail = tails[number];
    if (tail.empty()) {
      tail = "," + radiusText(atom.atomicNumber) + ",0,0,0," + std::to_string(number) + ",\r\n";
    }
    if (perElement[number]++ == 0) summary.elements.emplace_back(atom.atomicNumber, 0);
    body += kKeyword;
    body += coordinate(atom, atom.x, 'x', uncertainty);
    body += ',';
    body += coordinate(atom, atom.y, 'y', uncertainty);
    body += ',';
    body += coordinate(atom, atom.z, 'z', uncertainty);
    body += tail;
  };
  StructureText text;
  switch (summary.choice.reader) {
    case Reader::Pdb:
      text = readPdb(bytes, keep);
      break;
    case Reader::Mmcif:
      text = readMmcif(bytes, keep);
      break;
    case Reader::Babel:
      text = readWithBabel(bytes, summary.choice.format, keep);
      break;
  }
  for (auto& [number, count] : summary.elements) {
    count = perElement[static_cast<std::size_t>(number)];
  }
  if (selection.read == 0) throw ImportError{0, "the file holds no atoms"};
  if (options.rules.model && !selection.chosenModel) {
    throw ImportError{
        0, "the file has no model " + *options.rules.model + " (" + modelsMetText(selection) + ")"};
  }
  if (selection.kept == 0) {
    throw ImportError{0, "no atom is left to write: " + leftOutText(selection)};
  }

  std::string title = text.title;
  if (title.size() > kLongestTitle) title = title.substr(0, kLongestTitle - 3) + "...";
  const std::string left = leftOutText(selection);
  const std::vector<std::string> header{
      "atom data in the MOLO .dat line layout, written by sphergen-import",
      "source: " + fs::path(options.file).filename().string(),
      "format: " + summary.choice.description,
      "title: " + (title.empty() ? std::string("-") : title),
      "model: " + modelText(selection),
      "atoms: " + std::to_string(selection.read) + " read, " + std::to_string(selection.kept) +
          " kept, " + std::to_string(selection.read - selection.kept) + " left out" +
          (left.empty() ? std::string() : " (" + left + ")"),
      "elements in the order of the include file's slots: " + elementsText(summary),
      "fields: x y z [angstrom*100], vdW radius/10 [angstrom, gemmi's table], 0, 0, 0, "
      "atomic number",
  };
  std::string headerText;
  for (const std::string& line : header) headerText += headerLine(line) + "\r\n";
  replaceFile(datPath, {headerText, body});
  return summary;
}

std::string elementsText(const ImportSummary& summary) {
  std::string text;
  for (const auto& [number, count] : summary.elements) {
    if (!text.empty()) text += ", ";
    text += elementSymbol(number) + " " + std::to_string(count);
  }
  return text;
}

}  // namespace sg
