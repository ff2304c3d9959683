#include "convert/driver.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>

#include "convert/atom_reader.h"
#include "convert/atom_types.h"
#include "convert/call_sites.h"
#include "convert/include_writer.h"
#include "services/errors/end/termination.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"
#include "services/files/names.h"
#include "services/text/text.h"

namespace sg {

namespace {

enum class Banner { EmptyName, NameWithSuffix };

// The usage banners: the two differ in lines 3 and 7 only. Line 1 is followed by the
// version text.
constexpr std::string_view kBannerTitle = "SPHERGEN.   Version: ";
constexpr std::array<std::string_view, 6> kEmptyNameLines{
    "--------",
    "extracts atom data from files created by MOLO",
    "exports it to POV format INCLUDE files",
    "",
    "Syntax:   SPHERGEN <MOLO dat file>",
    "          do not specify suffix",
};
constexpr std::array<std::string_view, 6> kSuffixLines{
    "--------",
    "extracts to atom data from files created by MOLO",
    "exports it to POV format INCLUDE files",
    "",
    "Syntax:   SPHERGEN <MOLO dat file>",
    "Error:   do not specify suffix",
};

void printBanner(Banner banner, const FixedText<5>& versionText) {
  noteCallSite(sites::kBanner);
  writeText(kBannerTitle, false);
  writeText(fixedToText(versionText), true);
  for (std::string_view line : banner == Banner::EmptyName ? kEmptyNameLines : kSuffixLines) {
    writeText(line, true);
  }
}

// The answers to the two options; the build's own version comes from the build.
constexpr std::string_view kHelpText =
    "Usage: sphergen NAME\n"
    "Converts the MOLO atom data file NAME.dat into the POV-Ray include file NAME.inc:\n"
    "one sphere per atom, textured by the atom's type, then a comment block with the\n"
    "atoms counted per type and the model's extents. Give NAME without a suffix; it is\n"
    "taken in upper case (sphergen test reads test.dat or TEST.dat and writes TEST.inc).\n"
    "Lines of the data file end in CR LF.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 after a conversion (or the usage shown for an empty command line),\n"
    "2 when NAME holds a \".\" (nothing is converted), otherwise the number of the error\n"
    "that stopped the run (53 for a missing data file, 6 for a value out of range, ...),\n"
    "which standard output reports and standard error explains.\n"
    "\n"
    "The manual: man sphergen\n";
constexpr std::string_view kVersionText = "sphergen A0.10 (build " SPHERGEN_BUILD_VERSION ")\n";

// What the run has to say on standard error, gathered as it goes.
struct RunNotes {
  Text dataFileName;
  Text includeFileName;
  // Lines read that held a line feed: only a CR ends a line, so a file with Unix line ends
  // is read with its lines run together.
  std::uint64_t unixLines = 0;
  // Why the run stopped, once a RunError has been described; empty before.
  std::string failure;
  // The line being handled when memory ran out (0: none), told once the run's memory is
  // given back, since no text can be made before.
  std::uint64_t outOfMemoryLine = 0;
};

// The note that the file layer left for a failure of its own, or else `fallback` and the
// code's meaning.
std::string fileFailure(RunError error, const std::string& fallback) {
  std::string text = notedFailure();
  clearFailure();
  if (!text.empty()) return text;
  return fallback + ": " + std::string(errorMeaning(static_cast<int>(error.code)));
}

bool sameSite(CallSite a, CallSite b) { return a.segment == b.segment && a.offset == b.offset; }

// Why `error`, raised at `site`, stopped the run: for an error while line `lineNumber` of
// the data file was read or handled, that line (and the value of the atom, when reading it
// failed) comes first.
std::string describeFailure(RunError error, CallSite site, const RunNotes& notes,
                            std::uint64_t lineNumber) {
  const int code = static_cast<int>(error.code);
  const std::string onLine = notes.dataFileName + " line " + std::to_string(lineNumber);
  for (std::size_t k = 0; k < sites::kReadValue.size(); ++k) {
    if (!sameSite(site, sites::kReadValue[k])) continue;
    clearFailure();
    const std::string value = onLine + ", value " + std::to_string(k + 1) + " of the atom: ";
    if (error.code == ErrorCode::Overflow) return value + "the number is too large for a single";
    if (error.code == ErrorCode::TypeMismatch) {
      return value + "the type suffix does not fit the number (% takes whole numbers from "
                     "-32768 to 32767, & whole numbers within 32 bits)";
    }
    return value + std::string(errorMeaning(code));
  }
  if (sameSite(site, sites::kClassify) && error.code == ErrorCode::Overflow) {
    clearFailure();
    return onLine + ": a 32,768th distinct atom type; at most 32,767 types are counted";
  }
  if (sameSite(site, sites::kReadLine) && error.code == ErrorCode::IllegalFunctionCall) {
    clearFailure();
    return onLine + ": the line is longer than 32,766 characters";
  }
  if (sameSite(site, sites::kAtEnd) || sameSite(site, sites::kReadLine)) {
    return onLine + ": " + fileFailure(error, "cannot read " + notes.dataFileName);
  }
  if (sameSite(site, sites::kWriteObjectLine)) {
    return onLine + ": " + fileFailure(error, "cannot write " + notes.includeFileName);
  }
  if (sameSite(site, sites::kOpenDataFile)) {
    return fileFailure(error, "cannot open " + notes.dataFileName + " for reading");
  }
  if (sameSite(site, sites::kOpenIncludeFile)) {
    return fileFailure(error, "cannot open " + notes.includeFileName + " for writing");
  }
  if (sameSite(site, sites::kWriteHeader) || sameSite(site, sites::kWriteSummary)) {
    return fileFailure(error, "cannot write " + notes.includeFileName);
  }
  return takeFailureText(error);
}

void convert(const Text& baseName, RunNotes& notes) {
  noteCallSite(sites::kProgressLine);
  writeText("Processing file: ", false);
  writeText(baseName, true);

  notes.dataFileName = joinText(baseName, ".dat");
  notes.includeFileName = joinText(baseName, ".inc");
  // The number of the line being read or handled, counted for the line on standard error.
  std::uint64_t lineNumber = 0;
  Text line;
  try {
    // The data file first: one that cannot be opened stops the run before the include file
    // is created or truncated.
    noteCallSite(sites::kOpenDataFile);
    openChannel(notes.dataFileName, kDataChannel, ChannelMode::Read);
    noteCallSite(sites::kOpenIncludeFile);
    openChannel(notes.includeFileName, kIncludeChannel, ChannelMode::Write);

    IncludeWriter writer;
    noteCallSite(sites::kWriteHeader);
    writeHeader(baseName);

    AtomTypeTable types;
    resetTypes(types);
    Extents extents;
    AtomRecord atom;
    for (;;) {
      ++lineNumber;
      // The end test and the line read; a line that lies whole in the data file's block is
      // taken at once, which they would do with nothing that can fail. Such a line ends in
      // CR LF and holds no line feed.
      noteCallSite(sites::kAtEnd);
      std::string_view text;
      const bool whole = takeWholeLine(kDataChannel, text);
      if (!whole && atEnd(kDataChannel) != 0) break;
      noteCallSite(sites::kReadLine);
      if (!whole) {
        selectInput(kDataChannel);
        text = readLineView(line);
        if (text.find('\n') != std::string_view::npos) ++notes.unixLines;
      }
      if (!readAtomLine(text, atom)) continue;
      noteCallSite(sites::kClassify);
      const int typeIndex = classifyType(types, atom.typeValue);
      noteCallSite(sites::kWriteObjectLine);
      writeObjectLine(writer, atom, typeIndex);
      widenExtents(extents, atom.x, atom.y, atom.z, atom.radius);
    }

    noteCallSite(sites::kWriteSummary);
    writeSummary(writer, types, extents);
  } catch (const RunError& error) {
    // A line that stopped the run while it was read is counted as far as it came.
    const CallSite site = lastCallSite();
    if (sameSite(site, sites::kReadLine) && line.find('\n') != Text::npos) ++notes.unixLines;
    notes.failure = describeFailure(error, site, notes, lineNumber);
    throw;
  } catch (const std::bad_alloc&) {
    notes.outOfMemoryLine = lineNumber;
    throw RunError{ErrorCode::OutOfStringSpace};
  }
}

// Why the run stopped, for an error that convert() did not describe.
std::string undescribedFailure(RunError error, const RunNotes& notes) {
  if (notes.outOfMemoryLine == 0) return takeFailureText(error);
  clearFailure();
  return notes.dataFileName + " line " + std::to_string(notes.outOfMemoryLine) +
         ": no memory is left to handle the line";
}

// A word of a shell command as the shell reads it: in single quotes unless it is made of
// characters that the shell takes literally.
std::string shellWord(const std::string& word) {
  constexpr std::string_view kLiteral =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+";
  if (!word.empty() && word.find_first_not_of(kLiteral) == std::string::npos) return word;
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

// The data file as it was found on disk (its name there may differ in case from the one
// formed), relative to the working directory when it lies below it, for a command that
// the user can run as it stands.
std::string dataFileOnDisk(const Text& dataFileName) {
  try {
    std::filesystem::path found = hostPath(parseFileName(dataFileName));
    std::error_code failed;
    const std::filesystem::path here = std::filesystem::current_path(failed);
    if (!failed) {
      const std::filesystem::path below = found.lexically_relative(here);
      if (!below.empty() && *below.begin() != "..") found = below;
    }
    std::string path = found.string();
    // A name such as --X.dat would be read as an option.
    if (path.starts_with('-')) path = "./" + path;
    return path;
  } catch (const RunError&) {
    clearFailure();
    return dataFileName;
  }
}

// The warning for a data file whose lines held line feeds, or empty.
std::string lineEndWarning(const RunNotes& notes) {
  if (notes.unixLines == 0) return {};
  const std::string file = shellWord(dataFileOnDisk(notes.dataFileName));
  return "warning: " + std::to_string(notes.unixLines) +
         (notes.unixLines == 1 ? " line of " : " lines of ") + notes.dataFileName +
         (notes.unixLines == 1 ? " holds" : " hold") +
         " line feeds without a CR before them: the file has Unix line ends, but only a CR "
         "ends a line, so its lines were read run together and atoms may be missing; "
         "convert it with: sed -i 's/$/\\r/' " + file + " (or: unix2dos " + file + ")";
}

}  // namespace

int runSphergen(int argc, const char* const* argv) {
  // The two options stand alone on the command line; any other word, also one beginning
  // with "--", is part of the base name.
  if (argc == 2) {
    const std::string_view word = argv[1];
    if (word == "--help") return endWithText(kHelpText);
    if (word == "--version") return endWithText(kVersionText);
  }
  clearFailure();
  RunNotes notes;
  try {
    initConsole();
    FixedText<5> versionText;
    setFixed(versionText, "A0.10");

    noteCallSite(sites::kCommandTail);
    const Text baseName = trimLeft(trimRight(commandTail(argc, argv)));
    if (sameText(baseName, "")) {
      printBanner(Banner::EmptyName, versionText);
      noteCallSite(sites::kNormalEnd);
      return endNormally(kExitNormal);
    }
    if (findText(baseName, ".") > 0) {
      printBanner(Banner::NameWithSuffix, versionText);
      noteCallSite(sites::kNormalEnd);
      return endNormally(kExitNameRefused);
    }
    convert(baseName, notes);
    noteCallSite(sites::kNormalEnd);
    return endNormally(kExitNormal, lineEndWarning(notes));
  } catch (const RunError& error) {
    const std::string why = notes.failure.empty() ? undescribedFailure(error, notes) : notes.failure;
    return endAfterError(error, why, lineEndWarning(notes));
  } catch (const std::bad_alloc&) {
    const RunError error{ErrorCode::OutOfStringSpace};
    return endAfterError(error, takeFailureText(error));
  }
}

}  // namespace sg
