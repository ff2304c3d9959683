#include "import/importer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>

#include "import/atom_selection.h"
#include "import/babel_files.h"
#include "import/dat_file.h"
#include "import/decimal_text.h"
#include "import/elements.h"
#include "import/gemmi_files.h"
#include "import/host_path.h"
#include "import/input_file.h"
#include "import/parts.h"
#include "import/short_name.h"
#include "import/styled_atoms.h"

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

// tolower is undefined for negative values, so bytes beyond ASCII go through unsigned char.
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

// The header's line of the fields: today's for spacefill and element colours.
std::string fieldsLine(const ImportOptions& options) {
  std::string radius = "vdW radius/10 [angstrom, gemmi's table]";
  if (options.style == Style::BallAndStick) {
    radius = "radius/10 [angstrom: 0.3 x gemmi's vdW radius]";
  } else if (options.style == Style::Sticks) {
    radius = "radius/10 [angstrom: the sticks' 0.2]";
  }
  const bool colours = options.colour.scheme != ColourScheme::Element;
  return "fields: x y z [angstrom*100], " + radius + ", 0, 0, 0, " +
         (colours ? "colour" : "atomic number");
}

// "chain A 1200, chain B 1100": the colour groups of part `part`.
std::string groupsText(const ImportSummary& summary, std::size_t part) {
  std::string text;
  for (std::size_t i = 0; i < summary.groups.size(); ++i) {
    if (partOfElement(i) != part) continue;
    if (!text.empty()) text += ", ";
    text += summary.groups[i].label + " " + std::to_string(summary.groups[i].atoms);
  }
  return text;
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
  // Per atomic number: the atoms, in the order of their elements' first atoms.
  std::vector<long long> perElement(kElementSlots, 0);
  // The atom lines, made as the atoms come but for a ramp over all B-factors; and the atoms
  // kept, in the file's order, where their bonds or that ramp need them.
  AtomLineMaker lineMaker(options);
  const bool waits = linesWaitForAllAtoms(options);
  const bool keepsAtoms = waits || options.style != Style::Spacefill;
  std::vector<KeptAtom> keptAtoms;
  KeptAtom made;
  const bool uncertainty = summary.choice.reader == Reader::Mmcif;
  const AtomVisit keep = [&](const SourceAtom& atom) {
    const bool kept = decide(selection, atom) == Verdict::Keep;
    if (atom.atomicNumber == 0 && !atom.virtualSite && inChosenModel(selection, atom.model)) {
      throw atomError(atom, "the element of atom '" + atom.elementText + "' cannot be told");
    }
    if (!kept) return;
    const std::size_t number = static_cast<std::size_t>(atom.atomicNumber);
    if (perElement[number]++ == 0) summary.elements.emplace_back(atom.atomicNumber, 0);
    made.x = coordinate(atom, atom.x, 'x', uncertainty);
    made.y = coordinate(atom, atom.y, 'y', uncertainty);
    made.z = coordinate(atom, atom.z, 'z', uncertainty);
    made.atomicNumber = atom.atomicNumber;
    made.id = atom.id;
    if (options.colour.scheme == ColourScheme::Chain) made.group = atom.chain;
    if (options.colour.scheme == ColourScheme::Residue) made.group = atom.resName;
    made.hasBfactor = atom.hasBfactor;
    made.bfactor = atom.bfactor;
    if (!waits) lineMaker.add(made);
    if (keepsAtoms) keptAtoms.push_back(made);
  };
  if (!options.select.empty()) {
    selection.rules.picked = selectionFilter(options.select);
    // A selection of one model reads that model, as --model does.
    if (!selection.rules.model) selection.rules.model = selectionModel(options.select);
  }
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
  if (waits) {
    lineMaker = AtomLineMaker(options, bfactorRange(keptAtoms));
    for (const KeptAtom& atom : keptAtoms) lineMaker.add(atom);
  }
  AtomLines lines = lineMaker.finish();
  const std::vector<std::string>& bodies = lines.bodies;
  summary.groups = std::move(lines.groups);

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

  // The bonds, for the styles that draw them: in a file of their own beside NAME.inc,
  // which replaces only a file of bonds that this program wrote.
  const bool bonded = options.style != Style::Spacefill && !places.front().device;
  std::string bondsName;
  std::string bondsBody;
  if (bonded) {
    const DatTarget bondsTarget{bondsPathOf(first.path), bondsPathOf(first.shown)};
    bondsName = fs::path(bondsTarget.path).filename().string();
    summary.bondsFile = bondsTarget.shown;
    places.push_back(openDatPlace(bondsTarget.path, bondsTarget.shown));
    refuseTheInput(places.back(), input);
    if (!replaceableBonds(bondsTarget.path)) {
      throw WriteError{"its bonds' file " + bondsTarget.shown +
                       " would replace a file that sphergen-import did not write (give another "
                       "NAME)"};
    }
    // A PDB file's bonds as Open Babel reads the molecule that is the chosen model: its
    // CONECT records, which gemmi passes over, and its perception. Its perception among
    // every alternate location of the file misses bonds of the first ones, which the kept
    // atoms' own perception adds; where every location is kept, Open Babel's reading
    // alone keeps them apart.
    bool perceive = summary.choice.reader != Reader::Babel;
    if (summary.choice.reader == Reader::Pdb) {
      const auto model =
          std::find(selection.models.begin(), selection.models.end(), *selection.chosenModel);
      std::optional<std::vector<SourceBond>> read =
          babelPdbBonds(bytes, static_cast<std::size_t>(model - selection.models.begin()) + 1);
      if (read) {
        text.bonds = std::move(*read);
        perceive = options.rules.altloc != AltlocChoice::All;
      }
    }
    const std::vector<KeptBond> bonds = keptBonds(perceive, keptAtoms, text.bonds);
    summary.bonds = static_cast<long long>(bonds.size());
    bondsBody = bondsText(fs::path(baseName).filename().string(), options.style, keptAtoms,
                          lines.types, bonds);
  }

  std::string title = text.title;
  if (title.size() > kLongestTitle) title = title.substr(0, kLongestTitle - 3) + "...";
  const std::string left = leftOutText(selection);
  const auto headerOf = [&](std::size_t part) {
    const bool groups = !summary.groups.empty();
    std::vector<std::string> header{
        std::string(kFirstHeaderLine),
        sourceLine(options.file),
        "format: " + summary.choice.description,
        "title: " + (title.empty() ? std::string("-") : title),
        "model: " + modelText(selection),
        "atoms: " + std::to_string(selection.read) + " read, " + std::to_string(selection.kept) +
            " kept, " + std::to_string(selection.read - selection.kept) + " left out" +
            (left.empty() ? std::string() : " (" + left + ")"),
        groups
            ? "colour groups in the order of the include file's slots: " + groupsText(summary, part)
            : "elements in the order of the include file's slots: " + elementsText(summary, part),
        fieldsLine(options),
    };
    if (groups) {
      header.push_back("elements: " + elementsText(summary));
      header.push_back(std::string(kColoursLine) + options.colour.name +
                       "; each type value is its group's colour, 65536 * red + 256 * green + "
                       "blue");
    }
    if (!options.select.empty()) {
      header.push_back("selection: " + options.select + " (gemmi's syntax)");
    }
    if (bonded && part == 0) {
      header.push_back("style: " + std::string(styleName(options.style)));
      header.push_back(std::string(kBondsLine) + bondsName + " (" + std::to_string(summary.bonds) +
                       (summary.bonds == 1 ? " bond)" : " bonds)"));
    }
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
  if (bonded) writes.push_back({&places.back(), {bondsBody}});
  for (std::size_t part = parts; part-- > 0;) {
    headers[part] = headerOf(part);
    writes.push_back({&places[part], {headers[part], bodies[part]}});
  }
  replaceFiles(writes, input);
  // A bonds' file that an earlier import of NAME wrote in a bonded style is stale now that
  // NAME.dat, which named it, is replaced: the scene no longer includes it.
  if (options.style == Style::Spacefill && !places.front().device) {
    const Removal removal = removeOwnFile(
        bondsPathOf(first.path), bondsFileStartOf(fs::path(baseName).filename().string()), input);
    if (removal.removed || !removal.failure.empty()) {
      summary.oldBondsFile = bondsPathOf(first.shown);
      summary.oldBondsLeft = removal.failure;
    }
  }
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
    for (std::size_t i = 0; i < summary.groups.size(); ++i) {
      if (partOfElement(i) != part) continue;
      symbols += (symbols.empty() ? "" : ", ") + summary.groups[i].label;
    }
    for (std::size_t i = 0; summary.groups.empty() && i < summary.elements.size(); ++i) {
      if (partOfElement(i) != part) continue;
      symbols += (symbols.empty() ? "" : ", ") + elementSymbol(summary.elements[i].first);
    }
    text += "; " + symbols + " in " + summary.partFiles[part - 1];
  }
  return text;
}

}  // namespace sg
