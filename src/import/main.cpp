// sphergen-import FILE [NAME]: writes NAME.dat, the atom data file that sphergen converts,
// from a structure file (PDB, mmCIF, XYZ, SDF/MOL, MOL2, ...).
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "import/dat_file.h"
#include "import/import_options.h"
#include "import/importer.h"
#include "import/leak_suppressions.h"
#include "import/source_atom.h"
#include "services/errors/run_error.h"
#include "services/files/names.h"
#include "services/text/text.h"

// A build with LeakSanitizer passes over what Open Babel and its plug-ins leak.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return sg::kOpenBabelLeaks; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {

constexpr int kExitImportFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitWriteFailed = 3;

int usageError(const std::string& message) {
  std::cerr << "sphergen-import: " << message << "\nTry 'sphergen-import --help'.\n";
  return kExitUsage;
}

int showText(std::string_view text) {
  std::cout << text << std::flush;
  if (std::cout) return 0;
  std::cerr << "sphergen-import: cannot write to standard output\n";
  return kExitImportFailed;
}

std::string plural(long long n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}

}  // namespace

int main(int argc, char** argv) {
  const sg::ParsedImportOptions parsed = sg::parseImportOptions(argc - 1, argv + 1);
  if (!parsed.error.empty()) return usageError(parsed.error);
  const sg::ImportOptions& options = parsed.options;
  if (options.help) return showText(sg::importUsage());
  if (options.version) return showText("sphergen-import " SPHERGEN_BUILD_VERSION "\n");

  // NAME as sphergen takes it: without outer blanks, in upper case, and NAME.dat where
  // sphergen NAME looks for it.
  const std::string given = options.name.empty() ? sg::defaultName(options.file) : options.name;
  const sg::Text baseName = sg::upperCase(sg::trimLeft(sg::trimRight(given)));
  if (baseName.empty()) return usageError("NAME is empty");
  if (sg::findText(baseName, ".") > 0) {
    return usageError("give NAME without a suffix or '.', as to sphergen: '" + given + "'");
  }
  sg::HostPath dat;
  try {
    dat = sg::findOnDisk(sg::parseFileName(baseName + ".dat", "for writing"));
  } catch (const sg::RunError& error) {
    const std::string why = sg::notedFailure();
    const std::string from = options.name.empty() ? " (made from FILE's name; give NAME)" : "";
    return usageError(
        (why.empty() ? std::string(sg::errorMeaning(static_cast<int>(error.code))) : why) + from);
  }

  try {
    const sg::ImportSummary summary = sg::importStructure(options, dat.path, dat.shown);
    const sg::Selection& selection = summary.selection;
    const std::string left = sg::leftOutText(selection);
    std::cerr << "sphergen-import: " << options.file << ": " << plural(selection.read, "atom")
              << " read, " << selection.kept << " kept, " << (selection.read - selection.kept)
              << " left out" << (left.empty() ? "" : " (" + left + ")") << "\n";
    std::cout << "Wrote " << dat.shown << ": " << plural(selection.kept, "atom") << " of "
              << options.file << ", model " << *selection.chosenModel << " ("
              << sg::elementsText(summary) << ")\n"
              << std::flush;
    return std::cout ? 0 : kExitWriteFailed;
  } catch (const sg::ImportError& error) {
    std::cerr << "sphergen-import: " << options.file;
    if (error.line > 0) std::cerr << " line " << error.line;
    std::cerr << ": " << error.why << "\n";
    return kExitImportFailed;
  } catch (const sg::WriteError& error) {
    std::cerr << "sphergen-import: cannot write " << dat.shown << ": " << error.why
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
