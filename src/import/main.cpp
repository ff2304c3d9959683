// sphergen-import FILE [NAME]: writes NAME.dat, the atom data file that sphergen converts,
// from a structure file (PDB, mmCIF, XYZ, SDF/MOL, MOL2, ...).
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "import/all_models.h"
#include "import/arguments.h"
#include "import/dat_file.h"
#include "import/host_path.h"
#include "import/import_options.h"
#include "import/importer.h"
#include "import/leak_suppressions.h"
#include "import/short_name.h"
#include "import/source_atom.h"
#include "services/errors/report.h"
#include "services/errors/run_error.h"
#include "services/files/names.h"
#include "services/text/text.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

// A build with LeakSanitizer passes over what Open Babel and its plug-ins leak.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return sg::kOpenBabelLeaks; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {

// The exit statuses of sphergen-import, each with one meaning.
constexpr int kExitImportFailed = 1;  // the structure file could not be read or imported
constexpr int kExitHelpLost = 1;      // --help or --version did not reach standard output
constexpr int kExitUsage = 2;         // the command line is wrong
constexpr int kExitWriteFailed = 3;   // the data file could not be written; nothing changed
constexpr int kExitOutputLost = 4;    // the data file was written, its line on stdout lost

int usageError(const std::string& message) {
  std::cerr << "sphergen-import: " << message << "\nTry 'sphergen-import --help'.\n";
  return kExitUsage;
}

int showText(std::string_view text) {
  std::cout << text << std::flush;
  if (std::cout) return 0;
  std::cerr << "sphergen-import: cannot write to standard output\n";
  return kExitHelpLost;
}

std::string plural(long long n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

// Where sphergen finds or makes the file `fileName` ("4JSV.dat"); none when it takes no
// such name, and then `why` says why.
std::optional<sg::HostPath> fileOf(const sg::Text& fileName, std::string* why) {
  try {
    return sg::findOnDisk(sg::parseFileName(fileName, "for writing"));
  } catch (const sg::RunError& error) {
    *why = sg::failureReason(error);
    return std::nullopt;
  }
}

// The data file of a short name made from FILE's name: the first one that no file has
// (neither NAME.dat nor NAME.inc, which sphergen would replace) or whose data file was
// imported from a file of FILE's name before.
std::optional<sg::HostPath> shortDatFile(const std::string& file, std::string* name) {
  std::optional<sg::HostPath> chosen;
  std::string why;
  sg::shortDataName(file, [&](const std::string& candidate) {
    const std::optional<sg::HostPath> dat = fileOf(candidate + ".dat", &why);
    if (!dat) return sg::NameUse::Taken;
    if (dat->found) {
      // Only a plain file is read: a FIFO there would hold the reading.
      std::error_code error;
      if (!std::filesystem::is_regular_file(sg::hostPath(dat->path), error))
        return sg::NameUse::Taken;
      if (!sg::importedFrom(dat->path, file)) return sg::NameUse::Taken;
      chosen = dat;
      *name = candidate;
      return sg::NameUse::Same;
    }
    const std::optional<sg::HostPath> inc = fileOf(candidate + ".inc", &why);
    if (!inc || inc->found) return sg::NameUse::Taken;
    chosen = dat;
    *name = candidate;
    return sg::NameUse::Free;
  });
  return chosen;
}

}  // namespace

int main(int argc, char** argv) {
  // A write beyond the largest file allowed (ulimit -f) or to a pipe whose reader has gone
  // fails, and is reported, instead of ending the run with NAME.dat half made.
#if defined(_WIN32)
  // The same bytes as on other systems: no CR put before each LF of the console text.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
#else
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
#endif
  const std::vector<std::string> words = sg::programArguments(argc, argv);
  std::vector<const char*> wordPointers;
  for (const std::string& word : words) wordPointers.push_back(word.c_str());
  const sg::ParsedImportOptions parsed =
      sg::parseImportOptions(static_cast<int>(wordPointers.size()), wordPointers.data());
  if (!parsed.error.empty()) return usageError(parsed.error);
  const sg::ImportOptions& options = parsed.options;
  if (options.help) return showText(sg::importUsage());
  if (options.version) return showText("sphergen-import " SPHERGEN_BUILD_VERSION "\n");

  // NAME as sphergen takes it: without outer blanks, in upper case, and NAME.dat where
  // sphergen NAME looks for it. Without NAME, FILE's name up to its first "." where sphergen
  // takes it, and otherwise a short name made from it.
  std::optional<sg::HostPath> dat;
  std::string why;
  bool madeShort = false;
  const std::string given = options.name.empty() ? sg::defaultName(options.file) : options.name;
  sg::Text baseName = sg::upperCase(sg::trimLeft(sg::trimRight(given)));
  if (!options.name.empty()) {
    if (baseName.empty()) return usageError("NAME is empty");
    if (sg::findText(baseName, ".") > 0) {
      return usageError("give NAME without a suffix or '.', as to sphergen: '" + given + "'");
    }
    dat = fileOf(baseName + ".dat", &why);
    if (!dat) return usageError(why);
  } else {
    // A name of FILE's that holds a separator would lead into a directory.
    if (!baseName.empty() && baseName.find_first_of("/\\") == std::string::npos) {
      dat = fileOf(baseName + ".dat", &why);
    }
    if (!dat) {
      dat = shortDatFile(options.file, &baseName);
      if (!dat) {
        if (why.empty()) why = "no name is left to make from FILE's name";
        return usageError(why + " (made from FILE's name; give NAME)");
      }
      madeShort = true;
    }
  }
  // NAME.dat is found above; the further parts' names are made from it.
  const sg::DatLocator locate = [&dat, &baseName](const std::string& name) {
    if (name == baseName) return sg::DatTarget{dat->path, dat->shown};
    std::string failure;
    const std::optional<sg::HostPath> part = fileOf(name + ".dat", &failure);
    if (!part) throw sg::WriteError{"its part " + name + ".dat: " + failure};
    return sg::DatTarget{part->path, part->shown};
  };

  try {
    if (options.allModels) {
      // Each model's data file, and its parts, found as a further part's is.
      const sg::DatLocator anyFile = [](const std::string& name) {
        std::string failure;
        const std::optional<sg::HostPath> model = fileOf(name + ".dat", &failure);
        if (!model) throw sg::WriteError{name + ".dat: " + failure};
        return sg::DatTarget{model->path, model->shown};
      };
      sg::importEveryModel(options, baseName, anyFile);
      return std::cout ? 0 : kExitOutputLost;
    }
    const sg::ImportSummary summary = sg::importStructure(options, baseName, locate);
    const sg::Selection& selection = summary.selection;
    const std::string left = sg::leftOutText(selection);
    if (madeShort) {
      std::cerr << "sphergen-import: " << options.file << ": the data file is " << dat->shown
                << ", a short name that sphergen takes (give NAME for another)\n";
    }
    std::cerr << "sphergen-import: " << options.file << ": " << plural(selection.read, "atom")
              << " read, " << selection.kept << " kept, " << (selection.read - selection.kept)
              << " left out" << (left.empty() ? "" : " (" + left + ")") << "\n";
    if (!summary.oldBondsFile.empty()) {
      std::cerr << "sphergen-import: " << summary.oldBondsFile
                << ", the bonds of an earlier import, "
                << (summary.oldBondsLeft.empty() ? "is removed"
                                                 : "cannot be removed: " + summary.oldBondsLeft)
                << "\n";
    }
    std::cout << "Wrote " << dat->shown << ": " << plural(selection.kept, "atom") << " of "
              << options.file << ", model " << *selection.chosenModel << " ("
              << sg::elementsText(summary) << ")" << sg::partsText(summary)
              << (summary.bondsFile.empty()
                      ? std::string()
                      : "; " + plural(summary.bonds, "bond") + " in " + summary.bondsFile)
              << "\n"
              << std::flush;
    if (std::cout) return 0;
    std::cerr << "sphergen-import: " << dat->shown
              << " was written, but its line could not be written to standard output\n";
    return kExitOutputLost;
  } catch (const sg::ImportError& error) {
    std::cerr << "sphergen-import: " << options.file;
    if (error.line > 0) std::cerr << " line " << error.line;
    std::cerr << ": " << error.why << "\n";
    return kExitImportFailed;
  } catch (const sg::WriteError& error) {
    if (options.allModels) {
      // The models before it are written, each whole; this one and those after it are not.
      std::cerr << "sphergen-import: cannot write a model's data file: " << error.why << "\n";
      return kExitWriteFailed;
    }
    std::cerr << "sphergen-import: cannot write " << dat->shown << ": " << error.why
              << "; nothing was changed\n";
    return kExitWriteFailed;
  } catch (const std::bad_alloc&) {
    std::cerr << "sphergen-import: " << options.file << ": out of memory\n";
    return kExitImportFailed;
  } catch (const std::exception& error) {
    // The readers turn the libraries' exceptions into their lines' errors; one that comes
    // past them is still the file's failure, never an abort.
    std::cerr << "sphergen-import: " << options.file << ": " << error.what() << "\n";
    return kExitImportFailed;
  }
}
