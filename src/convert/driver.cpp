#include "convert/driver.h"

#include <array>
#include <new>
#include <string_view>

#include "convert/atom_reader.h"
#include "convert/atom_types.h"
#include "convert/call_sites.h"
#include "convert/include_writer.h"
#include "services/errors/end/termination.h"
#include "services/errors/run_error.h"
#include "services/files/channels.h"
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

void convert(const Text& baseName) {
  noteCallSite(sites::kProgressLine);
  writeText("Processing file: ", false);
  writeText(baseName, true);

  const Text dataFileName = joinText(baseName, ".dat");
  const Text includeFileName = joinText(baseName, ".inc");
  // The data file first: one that cannot be opened stops the run before the include file
  // is created or truncated.
  noteCallSite(sites::kOpenDataFile);
  openChannel(dataFileName, kDataChannel, ChannelMode::Read);
  noteCallSite(sites::kOpenIncludeFile);
  openChannel(includeFileName, kIncludeChannel, ChannelMode::Write);

  IncludeWriter writer;
  noteCallSite(sites::kWriteHeader);
  writeHeader(baseName);

  AtomTypeTable types;
  resetTypes(types);
  Extents extents;
  Text line;
  AtomRecord atom;
  for (;;) {
    // The end test and the line read; a line that lies whole in the data file's block is
    // taken at once, which they would do with nothing that can fail.
    noteCallSite(sites::kAtEnd);
    std::string_view text;
    const bool whole = takeWholeLine(kDataChannel, text);
    if (!whole && atEnd(kDataChannel) != 0) break;
    noteCallSite(sites::kReadLine);
    if (!whole) {
      selectInput(kDataChannel);
      text = readLineView(line);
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
}

}  // namespace

int runSphergen(int argc, const char* const* argv) {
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
    convert(baseName);
    noteCallSite(sites::kNormalEnd);
    return endNormally(kExitNormal);
  } catch (const RunError& error) {
    return endAfterError(error);
  } catch (const std::bad_alloc&) {
    return endAfterError(RunError{ErrorCode::OutOfStringSpace});
  }
}

}  // namespace sg
