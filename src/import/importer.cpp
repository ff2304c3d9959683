#include "import/importer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

#include "import/babel_files.h"
#include "import/dat_file.h"
#include "import/decimal_text.h"
#include "import/elements.h"
#include "import/gemmi_files.h"
#include "import/host_path.h"
#include "import/input_file.h"
#include "import/parts.h"
#include "import/short_name.h"

namespace sg {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFirstHeaderLine =
    "atom data in the MOLO .dat line layout, written by sphergen-import";
// The header is eight short lines; a data file is looked at no further for them.
constexpr int kHeaderLines = 16;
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

std::string sourceLine(const std::string& file) { return "source: " + headerSource(file); }

// The header line of part `part` (from 1) of `parts`: "part 2 of 3 of TWELVE".
std::string partLine(std::size_t part, std::size_t parts, const std::string& baseName) {
  return "part " + std::to_string(part + 1) + " of " + std::to_string(parts) + " of " +
         fileNameOf(baseName);
}

// Whether the file at `path` may be replaced by a part of `baseName`: it is missing, or
// its header (the lines before its first atom line) says it is a part of that name.
bool replaceablePart(const std::string& path, const std::string& baseName) {
  std::ifstream file(hostPath(path), std::ios::binary);
  if (!file) return !fs::exists(hostPath(path));
  const std::string end = " of " + fileNameOf(baseName);
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find(kAtomKeyword) != std::string::npos) break;
    if (line.starts_with("part ") && line.ends_with(end)) return true;
  }
  return false;
}

}  // namespace

bool importedFrom(const std::string& datPath, const std::string& file) {
  std::ifstream in(hostPath(datPath), std::ios::binary);
  const std::string wanted = headerLine(sourceLine(file));
  std::string line;
  for (int i = 0; i < kHeaderLines && std::getline(in, line); ++i) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (i == 0 && line != kFirstHeaderLine) return false;
    if (line == wanted) return true;
    if (line.starts_with(kAtomKeyword)) return false;
  }
  return false;
}

std::string defaultName(const std::string& file) {
  std::string name = fileNameOf(file);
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
  std::string name = lowerCase(fileNameOf(file));
  if (endsWith(name, ".gz")) name.erase(name.size() - 3);
  switch (gemmiFormatOf(name)) {
    case GemmiFormat::Pdb:
      return gemmiChoice(Reader::Pdb);
    case GemmiFormat::Mmcif:
      return gemmiChoice(Reader::Mmcif);
    case GemmiFormat::Other:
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

ImportSummary importStructure(const ImportOptions& options, const std::string& baseName,
                              const DatLocator& locate) {
  ImportSummary summary;
  summary.choice = chooseReader(options.file, options.format);
  const DatTarget first = locate(baseName);
  summary.datFile = first.shown;
  Selection& selection = summary.selection;
  selection.rules = options.rules;

  // The output must never be the input, by whatever name or link: the import would cut it.
  // NAME.dat's place is settled before the reading, and checked against the file read;
  // each further part's place as soon as the parts are known.
  std::vector<DatPlace> places;
  places.push_back(openDatPlace(first.path, first.shown));
  InputIdentity input;
  const std::string bytes = readStructureFile(options.file, options.maxSize, &input);
  refuseTheInput(places.front(), input);
  // The atom lines of each part, and per atomic number: the line's end after the
  // coordinates (",R,0,0,0,T,"), the atoms, and the part.
  std::vector<std::string> bodies(1);
  std::vector<std::string> tails(kElementSlots);
  std::vector<long long> perElement(kElementSlots, 0);
  std::vector<std::size_t> partOf(kElementSlots, 0);
  const bool uncertainty = summary.choice.reader == Reader::Mmcif;
  const AtomVisit keep = [&](const SourceAtom& atom) {
    const bool kept = decide(selection, atom) == Verdict::Keep;
    if (atom.atomicNumber == 0 && !atom.virtualSite && inChosenModel(selection, atom.model)) {
      throw atomError(atom, "the element of atom '" + atom.elementText + "' cannot be told");
    }
    if (!kept) return;
    const std::size_t number = static_cast<std::size_t>(atom.atomicNumber);
    std::string& tail = tails[number];
    if (tail.empty()) {
      tail = "," + radiusText(atom.atomicNumber) + ",0,0,0," + std::to_string(number) + ",\r\n";
    }
    if (perElement[number]++ == 0) {
      partOf[number] = partOfElement(summary.elements.size());
      if (partOf[number] == bodies.size()) bodies.emplace_back();
      summary.elements.emplace_back(atom.atomicNumber, 0);
    }
    std::string& body = bodies[partOf[number]];
    body += kAtomKeyword;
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

  // The further parts: where they go, and that none of them is the input or a file that
  // is no part of NAME.
  const std::size_t parts = bodies.size();
  std::vector<DatTarget> targets{first};
  std::string partNames;
  for (std::size_t part = 1; part < parts; ++part) {
    const std::string name = partName(baseName, part);
    targets.push_back(locate(name));
    const DatTarget& target = targets.back();
    summary.partFiles.push_back(target.shown);
    partNames += (part > 1 ? " " : "") + fileNameOf(name);
    places.push_back(openDatPlace(target.path, target.shown));
    refuseTheInput(places.back(), input);
    if (!replaceablePart(target.path, baseName)) {
      throw WriteError{"its part " + std::to_string(part + 1) + ", " + target.shown +
                       ", would replace a file that is no part of it (give another NAME)"};
    }
  }

  std::string title = text.title;
  if (title.size() > kLongestTitle) title = title.substr(0, kLongestTitle - 3) + "...";
  const std::string left = leftOutText(selection);
  const auto headerOf = [&](std::size_t part) {
    std::vector<std::string> header{
        std::string(kFirstHeaderLine),
        sourceLine(options.file),
        "format: " + summary.choice.description,
        "title: " + (title.empty() ? std::string("-") : title),
        "model: " + modelText(selection),
        "atoms: " + std::to_string(selection.read) + " read, " + std::to_string(selection.kept) +
            " kept, " + std::to_string(selection.read - selection.kept) + " left out" +
            (left.empty() ? std::string() : " (" + left + ")"),
        "elements in the order of the include file's slots: " + elementsText(summary, part),
        "fields: x y z [angstrom*100], vdW radius/10 [angstrom, gemmi's table], 0, 0, 0, "
        "atomic number",
    };
    if (parts > 1 && part == 0) header.push_back(std::string(kMorePartsLine) + partNames);
    if (part > 0) header.push_back(partLine(part, parts, baseName));
    std::string headerText;
    for (const std::string& line : header) headerText += headerLine(line) + "\r\n";
    return headerText;
  };
  // The further parts are put in place first and NAME.dat, which names them, last; none
  // of them is replaced unless all of them could be written.
  std::vector<std::string> headers(parts);
  std::vector<DatWrite> writes;
  for (std::size_t part = parts; part-- > 0;) {
    headers[part] = headerOf(part);
    writes.push_back({&places[part], {headers[part], bodies[part]}});
  }
  replaceFiles(writes, input);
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

std::string elementsText(const ImportSummary& summary, std::size_t part) {
  std::string text;
  for (std::size_t i = 0; i < summary.elements.size(); ++i) {
    if (partOfElement(i) != part) continue;
    const auto& [number, count] = summary.elements[i];
    if (!text.empty()) text += ", ";
    text += elementSymbol(number) + " " + std::to_string(count);
  }
  return text;
}

std::string partsText(const ImportSummary& summary) {
  std::string text;
  for (std::size_t part = 1; part <= summary.partFiles.size(); ++part) {
    std::string symbols;
    for (std::size_t i = 0; i < summary.elements.size(); ++i) {
      if (partOfElement(i) != part) continue;
      symbols += (symbols.empty() ? "" : ", ") + elementSymbol(summary.elements[i].first);
    }
    text += "; " + symbols + " in " + summary.partFiles[part - 1];
  }
  return text;
}

}  // namespace sg
