// Names: device names, full paths with their 8.3 shape and limits, and how a name finds
// its file on this system.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "services/files/names.h"
#include "services/files/testing/os_faults.h"
#include "support/channel_test.h"

namespace sg::test {
namespace {

TEST(DeviceNames, NeedTheColonAsFifthCharacter) {
  struct Case {
    const char* name;
    std::string_view device;  // the row's name; empty for none
  };
  const Case cases[] = {
      {"KYBD:", "KYBD"}, {"kybd:anything", "KYBD"},
      {"ScRn:", "SCRN"}, {"CONS:.inc", "CONS"},
      {"COM1:", "COM1"}, {"COM2:", "COM2"},
      {"LPT1:", "LPT1"}, {"LPT2:", "LPT2"},
      {"LPT3:", "LPT3"}, {"PIPE:", "PIPE"},
      {"KYBD", ""},      {"KYBD.dat", ""},
      {"LPT4:", ""},     {"KYB:D", ""},
      {"NUL:", ""},      {"", ""},
  };
  for (const Case& c : cases) {
    const Device* const device = deviceNamed(c.name);
    EXPECT_EQ(device ? device->name : std::string_view(), c.device) << c.name;
  }
}

TEST(DeviceNames, AreTheRowsOfTheTableInTheOrderOfTheirNumbers) {
  int number = 0;
  for (const Device& device : kDevices) {
    EXPECT_EQ(device.number, --number) << device.name;
    EXPECT_EQ(deviceNamed(std::string(device.name) + ":"), &device);
    // A direction that is unavailable says why.
    const bool unavailable = device.reading == DeviceOpening::Unavailable ||
                             device.writing == DeviceOpening::Unavailable;
    EXPECT_EQ(device.unavailable.empty(), !unavailable) << device.name;
  }
  EXPECT_EQ(number, -9);
}

TEST(FullPaths, AreUpperCasedAndShapedToEightDotThree) {
  struct Case {
    const char* name;
    const char* fullPath;
  };
  const Case cases[] = {
      {"test.dat", "C:\\TEST.DAT"},
      {"C:TEST.dat", "C:\\TEST.DAT"},
      {"c:\\mol\\x.inc", "C:\\MOL\\X.INC"},
      {"/mol/x.inc", "C:/MOL/X.INC"},
      {"BENZENEDIOL", "C:\\BENZENED.IOL"},      // a "." comes in before the ninth
      {"ABCDEFGHIJKLMN", "C:\\ABCDEFGH.IJKL"},  // and such an extension keeps four
      {"A.BCDEF", "C:\\A.BCD"},                 // an extension keeps three
      {"MOLECULES/BENZENE.dat", "C:\\MOLECULE.S/BENZENE.DAT"},
      {"ab\xE9.dat", "C:\\AB\xE9.DAT"},  // only a-z change
      {"TEST", "C:\\TEST"},
  };
  for (const Case& c : cases) EXPECT_EQ(parseFileName(c.name).fullPath, c.fullPath) << c.name;
}

TEST(FullPaths, RejectedNames) {
  struct Case {
    std::string name;
    ErrorCode code;
  };
  std::vector<Case> cases{
      // The ninth character already began the extension.
      {"BENZENEDIOL.dat", ErrorCode::BadFileName},
      {"A.B.dat", ErrorCode::BadFileName},  // a second "." in one component
      {"A\tB.dat", ErrorCode::BadFileName},
      {std::string("A\0B", 3), ErrorCode::BadFileName},
      {"D:TEST.dat", ErrorCode::DeviceUnavailable},  // no other drive exists
      {"1:TEST.dat", ErrorCode::DeviceUnavailable},
      {"MOL\\A.B.C\\X.dat", ErrorCode::BadFileName},
      {"SUB/.dat", ErrorCode::BadFileName},  // no file name before the suffix
      {"SUB\\.dat", ErrorCode::BadFileName},
      {"C:.dat", ErrorCode::BadFileName},
      {".dat", ErrorCode::BadFileName},
      {"SUB/", ErrorCode::BadFileName},  // no file name at all
  };
  for (char c : std::string("\"+,:;<=>[]|*?")) {
    cases.push_back({std::string("AB") + c + "C.dat", ErrorCode::BadFileName});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(raisedBy([&] { parseFileName(c.name); }), c.code) << c.name;
  }
}

TEST(FullPaths, AtMost129Characters) {
  // "C:\" and 21 components of "ABCDEFG\" (8 each) make 171; cut to the limit.
  std::string name;
  while (name.size() < 126) name += "ABCDEFG\\";
  name.resize(126);  // 3 + 126 = 129 characters
  if (name.back() == '\\') name.back() = 'X';
  EXPECT_EQ(parseFileName(name).fullPath.size(), 129u);
  EXPECT_EQ(raisedBy([&] { parseFileName(name + "Y"); }), ErrorCode::BadFileName);
  // A relative name counts as if the working directory were the root, however deep it is.
  EXPECT_EQ(parseFileName("TEST.dat").fullPath, "C:\\TEST.DAT");
}

TEST(FullPaths, WorkingDirectoryThatCannotBeFoundIsDeviceUnavailable) {
  OsFaultScope faults({{OsCallKind::CurrentDirectory, 0, OsStatus::Failed}});
  EXPECT_EQ(raisedBy([] { parseFileName("TEST.dat"); }), ErrorCode::DeviceUnavailable);
  EXPECT_EQ(raisedBy([] { parseFileName("/TEST.dat"); }), std::nullopt);  // not asked for
  EXPECT_EQ(faults.calls(OsCallKind::CurrentDirectory), 1);
}

class HostPaths : public ChannelTest {};

TEST_F(HostPaths, EachComponentFindsItsEntryWhateverItsCase) {
  std::filesystem::create_directories(dir_ / "Molecules");
  put("Molecules/benzene.dat", "");
  put("test.dat", "");
  put("Other.dat", "");
  put("oTHER.dat", "");  // 'O' < 'o': the first in byte order wins
  put("SPELT.dat", "");
  put("spelt.dat", "");   // the exact spelling wins over the first in byte order
  put("notes.dat~", "");  // shapes to NOTES.DAT, but is not the file NOTES.DAT
  const std::string root = dir_.string() + "/";
  struct Case {
    const char* name;
    std::string host;
  };
  const Case cases[] = {
      {"MOLECULES/BENZENE.dat", root + "Molecules/benzene.dat"},
      {"TEST.dat", root + "test.dat"},
      {"OTHER.dat", root + "Other.dat"},
      {"spelt.dat", root + "spelt.dat"},
      {"NOTES.DAT", root + "NOTES.DAT"},  // the backup is not taken for it
      {"TEST.inc", root + "TEST.inc"},    // no entry: created as spelt
      {"NOSUCH/TEST.inc", root + "NOSUCH/TEST.inc"},
      {"NUL", "/dev/null"},
      {"nul.inc", "/dev/null"},
      {"MOLECULES/Nul.Dat", "/dev/null"},
  };
  for (const Case& c : cases) EXPECT_EQ(hostPath(parseFileName(name(c.name))), c.host) << c.name;
}

// The directory is read as a stream, keeping only the best candidate; the choice must be
// the one that its whole listing, sorted by byte value, gives: the first entry spelled as
// given, else the first whose upper-cased name is the name.
TEST_F(HostPaths, TheStreamedChoiceIsTheSortedListingsChoice) {
  std::uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  const std::string bases[] = {"ab.dat", "abc.dat", "x.inc", "test.dat", "a.d"};
  for (int i = 0; i < 120; ++i) {
    std::string file = bases[next() % std::size(bases)];
    for (char& c : file) {
      if (next() % 2 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    put(file, "");
  }
  std::vector<std::string> sorted;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    sorted.push_back(entry.path().filename());
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& base : bases) {
    for (const std::string& asked : {upperCase(base), base, sorted.back(), sorted.front()}) {
      std::string expected = asked;  // none matches: the name as given
      const auto exact = std::find(sorted.begin(), sorted.end(), asked);
      if (exact != sorted.end()) {
        expected = *exact;
      } else {
        for (const std::string& entry : sorted) {
          if (upperCase(entry) == upperCase(asked)) {
            expected = entry;
            break;
          }
        }
      }
      EXPECT_EQ(hostPath(parseFileName(name(asked))), dir_.string() + "/" + expected) << asked;
    }
  }
}

TEST_F(HostPaths, ADirectoryThatCannotBeReadLeavesTheNameAsGiven) {
  put("test.dat", "");
  OsFaultScope faults({{OsCallKind::ScanDirectory, 0, OsStatus::Failed}});
  EXPECT_EQ(hostPath(parseFileName(name("TEST.dat"))), dir_.string() + "/TEST.dat");
  EXPECT_GE(faults.calls(OsCallKind::ScanDirectory), 1);
}

TEST_F(HostPaths, RelativeNamesStartInTheWorkingDirectory) {
  put("data.dat", "");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  const std::string host = hostPath(parseFileName("DATA.dat"));
  std::filesystem::current_path(before);
  EXPECT_EQ(host, dir_.string() + "/data.dat");
}

}  // namespace
}  // namespace sg::test
