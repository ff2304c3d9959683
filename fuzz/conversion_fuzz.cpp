// The whole conversion of an arbitrary data file, through the real channel layer, in a
// temporary directory (under TMPDIR, which fuzz/run.sh points into the build directory):
// the input becomes DATA.dat and `sphergen data` runs in-process.
//
// Checks: the run is deterministic, whatever the schedule: the same input on one thread and
// with the include file's requests made by a thread beside it (a block a hand-off) gives the same include file, console text, standard error and exit
// status; the data file is never changed; a run ends with 0 or the
// code of its RunError, and a failed run ends its console text with the report of that
// code; every line of the include file ends in CR LF; the file is the header, an empty
// line, object lines (at most one per keyword in the data), and after a normal end the
// summary block; every object line without an overflowing ("%") field is 78 characters.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "convert/schedule.h"
#include "fuzz_files.h"
#include "services/errors/run_error.h"
#include "support/in_process.h"

namespace {

namespace fs = std::filesystem;

using sg::fuzz::readAll;

const fs::path& workDirectory() { return sg::fuzz::workDirectory("sgfuzz"); }

struct Outcome {
  sg::test::InProcessRun run;
  bool includeExists = false;
  std::string include;
};

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "conversion property broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

const sg::SchedulePlan kInline{};
const sg::SchedulePlan kThreaded{.handOffBlocks = 1, .minimumBytes = 0};

Outcome convert(const std::string& data, const sg::SchedulePlan& plan) {
  const fs::path dir = workDirectory();
  std::error_code ignored;
  fs::remove(dir / "DATA.inc", ignored);
  {
    std::ofstream out(dir / "DATA.dat", std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  Outcome outcome;
  sg::useSchedulePlan(&plan);
  outcome.run = sg::test::runInProcess(dir, {"data"});
  sg::useSchedulePlan(nullptr);
  outcome.includeExists = fs::exists(dir / "DATA.inc");
  if (outcome.includeExists) outcome.include = readAll(dir / "DATA.inc");
  if (readAll(dir / "DATA.dat") != data) fail("the data file was changed");
  return outcome;
}

std::vector<std::string> crLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) fail("an include file line without CR LF", bytes.substr(start));
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::size_t occurrences(std::string_view text, std::string_view word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1))
    ++count;
  return count;
}

void checkInclude(const std::string& data, const Outcome& outcome, bool normalEnd) {
  const std::vector<std::string> lines = crLfLines(outcome.include);
  if (lines.size() < 2 || lines[0] != "// Input FIle: DATA.DAT" || !lines[1].empty()) {
    fail("the include file does not start with its header", outcome.include.substr(0, 200));
  }
  std::size_t i = 2;
  for (; i < lines.size() && lines[i].starts_with("object { sphere {<"); ++i) {
    if (lines[i].find('%') == std::string::npos && lines[i].size() != 78) {
      fail("an object line without overflow is not 78 characters", lines[i]);
    }
  }
  // Atom lines are the lines holding the keyword; the data's bytes behind a byte 26 are
  // never read, and NUL bytes vanish from the lines read.
  std::string read = data.substr(0, data.find('\x1A'));
  std::erase(read, '\0');
  if (i - 2 > occurrences(read, "atomlocation("))
    fail("more object lines than keywords in the data");
  if (!normalEnd) {
    if (i != lines.size()) fail("after an error, a line that is no object line", lines[i]);
    return;
  }
  // The summary: "", "//", a count line per type, "//", the three extents, "//", the
  // radius range, "//".
  if (i + 2 > lines.size() || !lines[i].empty() || lines[i + 1] != "//")
    fail("no summary after the objects");
  i += 2;
  while (i < lines.size() && lines[i].starts_with("// texture molo")) ++i;
  const char* rest[] = {
      "//", "//   Xmin   =", "//   Ymin   =", "//   Zmin   =", "//", "//  Radius  =", "//"};
  for (const char* start : rest) {
    if (i >= lines.size() || !lines[i].starts_with(start))
      fail("the summary block is not complete", outcome.include);
    ++i;
  }
  if (i != lines.size()) fail("lines after the summary block");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string data(reinterpret_cast<const char*>(bytes), size);
  const Outcome first = convert(data, kInline);
  const Outcome second = convert(data, kThreaded);
  if (first.run.status != second.run.status || first.run.console != second.run.console ||
      first.run.errors != second.run.errors || first.includeExists != second.includeExists ||
      first.include != second.include) {
    fail("the run on one thread and the run with the writing thread differ");
  }

  const int status = first.run.status;
  if (status == 0) {
    if (first.run.console != "Processing file: DATA\r\n")
      fail("a normal run's console text", first.run.console);
  } else {
    const std::string report =
        std::string(sg::errorMessage(status)) + " in module SPHERGEN at address ";
    const std::size_t at = first.run.console.rfind(report);
    if (status > 255 || sg::errorMessage(status) == "Unprintable error" ||
        at == std::string::npos || at < 2 || first.run.console.compare(at - 2, 2, "\r\n") != 0 ||
        first.run.console.size() != at + report.size() + 9 + 2 ||
        !first.run.console.ends_with("\r\n")) {
      fail("the exit status and the report do not agree",
           std::to_string(status) + ": " + first.run.console);
    }
  }
  if (!first.includeExists) fail("no include file after opening the data file");
  checkInclude(data, first, status == 0);
  return 0;
}
