#include "scene/before_scene.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <vector>

#include "scene/host.h"
#include "scene/scene_file.h"
#include "services/errors/run_error.h"
#include "services/files/names.h"

namespace sg {

namespace {

namespace fs = std::filesystem;

// The program beside this one (a build directory, an installed bin/), or else on PATH.
std::string findProgram(const std::string& program) {
  if (std::string beside = programBeside(program); !beside.empty()) return beside;
  return findOnPath(program);
}

std::string upperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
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

StepResult importStructure(const std::string& file) {
  std::string name = fs::path(file).filename().string();
  name = upperCase(name.substr(0, name.find('.')));
  const std::string importer = findProgram("sphergen-import");
  if (importer.empty()) return {name, programMissing("sphergen-import", "built with sphergen")};
  // Its one line goes to standard output, its counts to standard error, as they are.
  const ProgramRun run = runProgram(importer, {"--", file, name}, ".", kNullDevice, true);
  std::cout << run.result << std::flush;
  if (!run.started || run.status != 0) {
    std::cerr << "sphergen-scene: " << file << " could not be imported";
    if (run.started) std::cerr << " (sphergen-import's exit status " << run.status << ")";
    std::cerr << "\n";
    return {name, kExitImportFailed};
  }
  return {name, 0};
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
  return 0;
}

}  // namespace sg
