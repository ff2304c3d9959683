#include "convert/program/driver.h"

#include <array>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "convert/atom_types.h"
#include "convert/call_sites.h"
#include "convert/include_writer.h"
#include "convert/name_advice.h"
#include "convert/program/run_ends.h"
#include "convert/program/run_facts.h"
#include "convert/schedule.h"
#include "services/errors/report.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"
#include "services/text/text.h"

namespace sg {

namespace {

enum class Banner { EmptyName, NameWithSuffix };

// The usage banners: the two differ in lines 3 and 7, and callers compare their bytes, so
// both stay exactly as they have always been printed. Line 1 is followed by the version
// text.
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
  atSite(sites::kBanner, [&] {
    writeText(kBannerTitle, false);
    writeText(fixedToText(versionText), true);
    for (std::string_view line : banner == Banner::EmptyName ? kEmptyNameLines : kSuffixLines) {
      writeText(line, true);
    }
  });
}

// The answers to the two options; the build's own version comes from the build.
constexpr std::string_view kHelpText =
    "Usage: sphergen NAME\n"
    "Converts the MOLO atom data file NAME.dat into the POV-Ray include file NAME.inc:\n"
    "one sphere per atom, textured by the atom's type, then a comment block with the\n"
    "atoms counted per type and the model's extents. NAME is the data file's name\n"
    "without its suffix: at most eight characters, with no \".\" in it or in its\n"
    "directories. It is taken in upper case (sphergen test reads test.dat or TEST.dat\n"
    "and writes TEST.inc). Lines of the data file end in CR LF.\n"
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

void convert(const Text& baseName, RunFacts& facts) {
  atSite(sites::kProgressLine, [&] {
    writeText("Processing file: ", false);
    writeText(baseName, true);
    facts.dataFileName = joinText(baseName, ".dat");
    facts.includeFileName = joinText(baseName, ".inc");
  });
  // The lines read so far, counted for the warning on standard error.
  LineCount counted;
  try {
    // The data file first: one that cannot be opened stops the run before the include file
    // is created or truncated.
    atSite(sites::kOpenDataFile, [&] {
      openChannel(facts.dataFileName, kDataChannel, ChannelMode::Read);
      facts.dataFileOnDisk = channelFileOnDisk(kDataChannel);
    });
    atSite(sites::kOpenIncludeFile,
           [&] { openChannel(facts.includeFileName, kIncludeChannel, ChannelMode::Write); });
    IncludeWriter writer;
    AtomTypeTable types;
    Extents extents;
    atSite(sites::kWriteHeader, [&] {
      writeHeader(baseName);
      resetTypes(types);
      // The lines' own operations name their places; what fails before the first of them
      // stays at the header's.
      convertAtoms(schedulePlan(), types, extents, counted, &facts.values);
    });
    facts.unixLines = counted.unixLines;

    atSite(sites::kWriteSummary, [&] { writeSummary(writer, types, extents); });
  } catch (const RunError& error) {
    facts.unixLines = counted.unixLines;
    facts.failure = describeFailure(error, facts);
    throw;
  } catch (const std::bad_alloc& failure) {
    // Out of the lines' handling, which says so with its line itself.
    facts.unixLines = counted.unixLines;
    throw RunError{ErrorCode::OutOfStringSpace, siteOf(failure)};
  }
}

// The name as it was typed, for the line that says what to type instead: the words of the
// command line joined with single blanks, without the blanks around them.
std::string typedName(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined.push_back(' ');
    joined += argv[i];
  }
  const std::size_t first = joined.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return joined.substr(first, joined.find_last_not_of(' ') + 1 - first);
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
  RunFacts facts;
  try {
    initConsole();
    FixedText<5> versionText;
    setFixed(versionText, "A0.10");

    const Text baseName =
        atSite(sites::kCommandTail, [&] { return trimLeft(trimRight(commandTail(argc, argv))); });
    if (atSite(sites::kCommandTail, [&] { return sameText(baseName, ""); })) {
      printBanner(Banner::EmptyName, versionText);
      return endNormally(kExitNormal);
    }
    if (atSite(sites::kCommandTail, [&] { return findText(baseName, ".") > 0; })) {
      printBanner(Banner::NameWithSuffix, versionText);
      const std::string advice = atSite(
          sites::kNormalEnd, [&] { return refusedNameAdvice(typedName(argc, argv), "sphergen"); });
      return endNormally(kExitNameRefused, advice);
    }
    convert(baseName, facts);
    const std::string warnings = atSite(sites::kNormalEnd, [&] { return runWarnings(facts); });
    return endNormally(kExitNormal, warnings);
  } catch (const RunError& error) {
    const std::string why = facts.failure.empty() ? failureReason(error) : facts.failure;
    return endAfterError(error, why, runWarnings(facts));
  } catch (const std::bad_alloc& failure) {
    const RunError error{ErrorCode::OutOfStringSpace, siteOf(failure)};
    return endAfterError(error, failureReason(error));
  }
}

}  // namespace sg
