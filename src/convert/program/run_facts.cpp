#include "convert/program/run_facts.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "convert/call_sites.h"
#include "convert/name_advice.h"
#include "services/errors/report.h"
#include "services/files/names.h"
#include "services/files/os.h"

namespace sg {

namespace {

// The reason that the file layer gave a failure of its own, or else `fallback` and the
// code's meaning.
std::string fileFailure(const RunError& error, const std::string& fallback) {
  if (!error.reason.empty()) return error.reason;
  return fallback + ": " + std::string(errorMeaning(static_cast<int>(error.code)));
}

// Why value k (from 0) of an atom line is too large: the stored value is a single, whose
// range ends near 3.4 × 10^38, after the value's scaling.
std::string tooLarge(std::size_t k) {
  if (k < 3) {
    return "the number is too large: beyond ±3.4 × 10^40, which scaled by 0.01 is beyond "
           "±3.4 × 10^38";
  }
  if (k == 3) {
    return "the number is too large: beyond ±3.4 × 10^37, which scaled by 10 is beyond "
           "±3.4 × 10^38";
  }
  return "the number is too large: beyond ±3.4 × 10^38";
}

}  // namespace

const std::string& dataFileShown(const RunFacts& facts) {
  return facts.dataFileOnDisk.empty() ? facts.dataFileName : facts.dataFileOnDisk;
}

std::string nameLengthAdvice(const RunError& error, std::string_view baseName) {
  if (error.code != ErrorCode::BadFileName) return {};
  const std::size_t last = baseName.find_last_of("/\\");
  const std::string_view file =
      last == std::string_view::npos ? baseName : baseName.substr(last + 1);
  if (file.size() <= 8 || file.find('.') != std::string_view::npos) return {};
  return "; rename the data file to a name of at most eight characters before its \".dat\" "
         "(such as " +
         std::string(file.substr(0, 8)) + ".dat) and give that name";
}

std::string describeFailure(const RunError& error, const RunFacts& facts) {
  const int code = static_cast<int>(error.code);
  const CallSite site = error.site;
  const std::string onLine = dataFileShown(facts) + " line " + std::to_string(error.line);
  if (error.code == ErrorCode::OutOfStringSpace && error.line != 0) {
    return onLine + ": no memory is left to handle the line";
  }
  for (std::size_t k = 0; k < sites::kReadValue.size(); ++k) {
    if (site != sites::kReadValue[k]) continue;
    const std::string value = onLine + ", value " + std::to_string(k + 1) + " of the atom: ";
    if (error.code == ErrorCode::Overflow) return value + tooLarge(k);
    if (error.code == ErrorCode::TypeMismatch) {
      return value +
             "the type suffix does not fit the number (% takes whole numbers from "
             "-32768 to 32767, & whole numbers within 32 bits)";
    }
    return value + std::string(errorMeaning(code));
  }
  if (site == sites::kClassify && error.code == ErrorCode::Overflow) {
    return onLine + ": a 32,768th distinct atom type; at most 32,767 types are counted";
  }
  if (site == sites::kReadLine && error.code == ErrorCode::IllegalFunctionCall) {
    return onLine + ": the line is longer than 32,766 characters";
  }
  if (site == sites::kAtEnd || site == sites::kReadLine) {
    return onLine + ": " + fileFailure(error, "cannot read " + dataFileShown(facts));
  }
  if (site == sites::kWriteObjectLine) {
    return onLine + ": " + fileFailure(error, "cannot write " + facts.includeFileName);
  }
  if (site == sites::kOpenDataFile) {
    return fileFailure(error, "cannot open " + facts.dataFileName + " for reading") +
           nameLengthAdvice(error, facts.dataFileName.substr(0, facts.dataFileName.size() - 4));
  }
  if (site == sites::kOpenIncludeFile) {
    return fileFailure(error, "cannot open " + facts.includeFileName + " for writing");
  }
  if (site == sites::kWriteHeader || site == sites::kWriteSummary) {
    return fileFailure(error, "cannot write " + facts.includeFileName);
  }
  return failureReason(error);
}

namespace {

// The process's working directory (empty when it cannot be told), asked of the system's
// own table: a warning's text is no file access of the run, so no planned fault meets it.
std::string workingDirectory() {
  std::string path;
  static_cast<void>(systemOsCalls().currentDirectory(&path));
  return path;
}

// Windows paths with "/" between their components, as the command that names them writes
// them ("Z:/mol/X.dat"); elsewhere the path as it is.
std::string withSlashes(std::string path) {
#ifdef _WIN32
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return path;
}

// `path` relative to the directory `here` when it lies within it, else empty. Both are
// absolute; the path is made of its directory's name and single slashes, as the file layer
// forms it, and the working directory has no slash at its end but the root's.
std::string relativeBelow(const std::string& path, const std::string& here) {
  const bool absolute =
      here.starts_with('/') || (here.size() >= 3 && here[1] == ':' && here[2] == '/');
  if (!absolute || !path.starts_with(here)) return {};
  std::string_view rest = std::string_view(path).substr(here.size());
  if (!here.ends_with('/') && !rest.starts_with('/')) return {};  // "/a/bc" is not below "/a/b"
  const std::size_t first = rest.find_first_not_of('/');
  // The directory itself (never a data file) is ".", as a relative path names it.
  return first == std::string_view::npos ? std::string(".") : std::string(rest.substr(first));
}

// The data file as it was found on disk (its name there may differ in case from the one
// formed), relative to the working directory when it lies below it, for a command that
// the user can run as it stands.
std::string dataFileOnDisk(const Text& dataFileName) {
  try {
    std::string path = withSlashes(hostPath(parseFileName(dataFileName)));
    if (std::string below = relativeBelow(path, withSlashes(workingDirectory())); !below.empty()) {
      path = std::move(below);
    }
    // A name such as --X.dat would be read as an option.
    if (path.starts_with('-')) path = "./" + path;
    return path;
  } catch (const RunError&) {
    return dataFileName;
  }
}

}  // namespace

std::string lineEndWarning(const RunFacts& facts) {
  if (facts.unixLines == 0) return {};
  const std::string file = shellWord(dataFileOnDisk(facts.dataFileName));
  return "warning: " + std::to_string(facts.unixLines) +
         (facts.unixLines == 1 ? " line of " : " lines of ") + dataFileShown(facts) +
         (facts.unixLines == 1 ? " holds" : " hold") +
         " line feeds without a CR before them: the file has Unix line ends, but only a CR "
         "ends a line, so its lines were read run together and atoms may be missing; "
         "convert it with: sed -i 's/$/\\r/' " +
         file + " (or: unix2dos " + file + ")";
}

std::string runWarnings(const RunFacts& facts) {
  std::string lineEnds = lineEndWarning(facts);
  const std::string values = valueWarnings(facts.values);
  if (lineEnds.empty() || values.empty()) return lineEnds + values;
  return lineEnds + "\n" + values;
}

}  // namespace sg
