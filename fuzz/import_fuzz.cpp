// The whole import of an arbitrary structure file, in-process, in a temporary directory
// (under TMPDIR, which fuzz/run.sh points into the build directory): the input's first
// line names the reader (pdb, mmcif, sdf, mol2 or xyz; any other line picks one by its
// bytes), the rest becomes FILE, and importStructure reads it with gemmi or Open Babel and
// writes OUT.dat.
//
// Checks: an import ends in an ImportError of one line of text, or writes OUT.dat; never a
// WriteError or another exception. A written OUT.dat is header lines, then one line per
// kept atom of the form atomlocation(X,Y,Z,R,0,0,0,T, with CR LF, as many as the atoms
// kept, and no header line holds the atom keyword; X, Y and Z are plain decimals with at most two decimals that the
// converter's own field reader takes without overflow (so sphergen can convert every file
// the importer writes); T is an atomic number from 1 to 118 and R its radius text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_files.h"
#include "import/dat_file.h"
#include "import/elements.h"
#include "import/importer.h"
#include "import/leak_suppressions.h"
#include "import/source_atom.h"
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

void checkAtomLine(std::string_view line) {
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
  const int type = std::atoi(std::string(values[7]).c_str());
  if (type < 1 || type > 118 || std::to_string(type) != values[7]) {
    fail("an atom line's type is no atomic number", std::string(line));
  }
  if (values[3] != sg::radiusText(type) || values[4] != "0" || values[5] != "0" ||
      values[6] != "0") {
    fail("an atom line's radius or zeros are wrong", std::string(line));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t end = input.find('\n');
  const std::string_view first =
      end == std::string::npos ? std::string_view(input) : std::string_view(input).substr(0, end);
  const Choice& choice = choose(first);
  const std::string bytes = end == std::string::npos ? std::string() : input.substr(end + 1);

  const fs::path dir = workDirectory();
  const fs::path file = dir / "in";
  const fs::path dat = dir / "OUT.dat";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
  }
  // A structure of more than nine elements is written in parts: OUT.dat, OUT2.dat, ...
  const auto partFile = [&dir](const std::string& name) { return dir / (name + ".dat"); };
  for (int part = 2; part <= 14; ++part) fs::remove(partFile("OUT" + std::to_string(part)));
  fs::remove(dat);

  sg::ImportOptions options;
  options.file = file.string();
  options.format = std::string(choice.format);
  try {
    const sg::DatLocator locate = [&partFile](const std::string& name) {
      return sg::DatTarget{partFile(name).string(), name + ".dat"};
    };
    const sg::ImportSummary summary = sg::importStructure(options, "OUT", locate);
    long long atoms = 0;
    for (std::size_t part = 0; part <= summary.partFiles.size(); ++part) {
      const std::string written =
          readAll(part == 0 ? dat : partFile("OUT" + std::to_string(part + 1)));
      bool inAtoms = false;
      for (std::size_t at = 0; at < written.size();) {
        const std::size_t crlf = written.find("\r\n", at);
        if (crlf == std::string::npos) fail("a line of OUT.dat without CR LF");
        const std::string_view line = std::string_view(written).substr(at, crlf - at);
        at = crlf + 2;
        if (line.rfind("atomlocation(", 0) == 0) {
          inAtoms = true;
          checkAtomLine(line);
          ++atoms;
        } else if (inAtoms) {
          fail("a header line after the atoms", std::string(line));
        } else if (line.find("atomlocation(") != std::string_view::npos) {
          fail("a header line holds the atom keyword", std::string(line));
        }
      }
    }
    if (atoms != summary.selection.kept || atoms == 0) {
      fail("the atom lines are not the atoms kept", std::to_string(atoms));
    }
  } catch (const sg::ImportError& error) {
    if (error.why.empty() || error.why.find('\n') != std::string::npos) {
      fail("an ImportError that is not one line of text", error.why);
    }
    if (error.line < 0) fail("an ImportError with a negative line");
    if (fs::exists(dat)) fail("a failed import wrote OUT.dat");
  } catch (const sg::WriteError& error) {
    fail("OUT.dat could not be written", error.why);
  }
  return 0;
}
