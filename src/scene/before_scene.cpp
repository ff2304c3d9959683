#include "scene/before_scene.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <vector>

#include "scene/exit_status.h"
#include "scene/host.h"
#include "scene/scene_file.h"
#include "services/errors/run_error.h"
#include "services/files/names.h"

namespace sg {

namespace {

namespace fs = std::filesystem;

// sphergen-import's status for a bad command line.
constexpr int kImporterUsage = 2;

// The program beside this one (a build directory, an installed bin/), or else on PATH.
std::string findProgram(const std::string& program) {
  if (std::string beside = programBeside(program); !beside.empty()) return beside;
  return findOnPath(program);
}

std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Without blanks at either end, as sphergen takes a name.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

int programMissing(const std::string& program, const std::string& package) {
  std::cerr << "sphergen-scene: " << program << " is not beside sphergen-scene nor on PATH ("
            << package << ")\n";
  return kExitProgramMissing;
}

}  // namespace

bool namesStructureFile(const std::string& name) {
  const std::string last = fs::path(name).filename().string();
  const std::size_t dot = last.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return false;
  static constexpr std::array<std::string_view, 4> kOwn{".dat", ".inc", ".pov", ".png"};
  const std::string suffix = fs::path(upperCase(last)).extension().string();
  for (const std::string_view own : kOwn) {
    if (suffix == upperCase(std::string(own))) return false;
  }
  return true;
}

std::string importedName(std::string_view output) {
  constexpr std::string_view kWrote = "Wrote ";
  constexpr std::string_view kDat = ".dat: ";
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = output.substr(0, end);
    const std::size_t dat = line.find(kDat);
    if (line.starts_with(kWrote) && dat != std::string_view::npos) {
      return std::string(line.substr(kWrote.size(), dat - kWrote.size()));
    }
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return {};
}

std::string structureStem(const std::string& file) {
  fs::path name = fs::path(file).filename();
  if (upperCase(name.extension().string()) == ".GZ") name = name.stem();
  return name.stem().string();
}

StepResult runImporter(const std::string& file, const std::vector<std::string>& options) {
  const std::string importer = findProgram("sphergen-import");
  if (importer.empty()) return {{}, programMissing("sphergen-import", "built with sphergen"), {}};
  // Its one line goes to standard output, its counts to standard error, as they are.
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--", file});
  const ProgramRun run = runProgram(importer, args, ".", kNullDevice, true);
  std::cout << run.result << std::flush;
  // FILE's own name up to its first ".", unless sphergen-import made a short one.
  std::string own = fs::path(file).filename().string();
  own = upperCase(own.substr(0, own.find('.')));
  std::string name = importedName(run.result);
  // A device is named as the system names it ("Wrote /dev/null: ..."); the importer wrote
  // to it under FILE's own name, a name sphergen takes.
  if (run.started && run.status == 0 && name.empty() && run.result.starts_with("Wrote ")) {
    name = trimmed(own);
  }
  if (!run.started || run.status != 0 || name.empty()) {
    std::cerr << "sphergen-scene: " << file << " could not be imported";
    if (run.started) std::cerr << " (sphergen-import's exit status " << run.status << ")";
    std::cerr << "\n";
    // A value of --style, --colour or --select that the importer refused, with a line
    // that says what it takes.
    if (run.started && run.status == kImporterUsage) return {name, kExitUsage, {}};
    return {name, kExitImportFailed, {}};
  }
  const bool madeShort = upperCase(name) != upperCase(trimmed(own));
  return {name, 0, madeShort ? structureStem(file) + ".pov" : std::string()};
}

int convertIfStale(const std::string& name) {
  std::string data;
  std::string include;
  try {
    data = pathOnDisk(name + ".dat");
    include = pathOnDisk(name + ".inc");
  } catch (const RunError&) {
    return 0;  // the scene reports the bad name itself
  }
  const std::optional<FileStatus> dataFile = fileStatus(data);
  const std::optional<FileStatus> includeFile = fileStatus(include);
  if (!dataFile) return 0;  // the scene reports the missing data file
  if (includeFile && includeFile->modifiedNanoseconds >= dataFile->modifiedNanoseconds) return 0;
  const std::string converter = findProgram("sphergen");
  if (converter.empty()) return programMissing("sphergen", "built with sphergen-scene");
  // The converter's report on standard output, and its line on standard error, are kept
  // for a failure.
  const ProgramRun run = runProgram(converter, {name}, ".", kNullDevice, false);
  if (!run.started || run.status != 0) {
    std::cerr << run.result << run.output << "sphergen-scene: sphergen could not convert " << name
              << ".dat";
    if (run.started) std::cerr << " (its exit status " << run.status << ")";
    std::cerr << "\n";
    return run.started && run.status != 0 ? run.status : kExitProgramMissing;
  }
  // The files as the user would write them (relative when the name was).
  const auto shown = [](const std::string& file) { return findOnDisk(parseFileName(file)).shown; };
  std::cout << "Wrote " << shown(name + ".inc") << " from " << shown(name + ".dat") << "\n"
            << std::flush;
  // What the converter said of the data file (its Unix line ends, its values not read as
  // written) is said here too, in its own words.
  std::cerr << run.output << std::flush;
  return 0;
}

}  // namespace sg
