// A file opened for writing is never a file that a channel has open, by whatever name: the
// include file may not be the data file through a link of either kind or another path.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include <filesystem>
#include <functional>
#include <string>

#include "services/files/testing/os_faults.h"
#include "support/channel_test.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const std::string kData = "atomlocation(150,-225,0,0.17,0,0,0,6,\r\n";

class SameFile : public ChannelTest {};

TEST_F(SameFile, IsRefusedBeforeAByteOfEitherFileChanges) {
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> make;  // makes B.dat (and whatever B.inc is)
    const char* include;                        // the name opened for writing
  };
  const Case cases[] = {
      {"B.inc a symbolic link to B.dat",
       [](const fs::path& dir) { fs::create_symlink("B.dat", dir / "B.inc"); }, "B.inc"},
      {"B.inc a hard link to B.dat",
       [](const fs::path& dir) { fs::create_hard_link(dir / "B.dat", dir / "B.inc"); }, "B.inc"},
      {"B.dat a symbolic link to B.inc, the file itself",
       [](const fs::path& dir) {
         fs::rename(dir / "B.dat", dir / "B.inc");
         fs::create_symlink("B.inc", dir / "B.dat");
       },
       "B.inc"},
      {"a link through a directory, another full path",
       [](const fs::path& dir) { fs::create_directory_symlink(".", dir / "HERE"); }, "HERE/B.dat"},
      {"the same name, the same full path", [](const fs::path&) {}, "B.dat"},
  };
  for (const Case& c : cases) {
    put("B.dat", kData);
    c.make(dir_);
    openChannel(name("B.dat"), 1, ChannelMode::Read);
    const Failure failure = failureOf([&] { openChannel(name(c.include), 2, ChannelMode::Write); });
    EXPECT_EQ(failure,
              (Failure{reportedNumber(ErrorCode::FileAlreadyOpen),
                       "cannot open " + name(c.include) + " for writing: it is the same file as " +
                           name("B.dat") + ", which is open for reading"}))
        << c.label;
    // The data channel reads on, the file as it was.
    EXPECT_EQ(atEnd(1), 0) << c.label;
    closeAll();
    EXPECT_EQ(contents("B.dat"), kData) << c.label;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
  }
}

TEST_F(SameFile, ALinkToAnyOtherFileIsWrittenThrough) {
  put("B.dat", kData);
  fs::create_directory(dir_ / "scenes");
  fs::create_symlink("../B.out", dir_ / "scenes" / "B.inc");
  openChannel(name("B.dat"), 1, ChannelMode::Read);
  openChannel(name("SCENES/B.inc"), 2, ChannelMode::Write);
  selectOutput(2);
  writeText("written", true);
  closeAll();
  EXPECT_EQ(contents("B.out"), "written\r\n");  // created through the dangling link
  EXPECT_TRUE(fs::is_symlink(dir_ / "scenes" / "B.inc"));
  EXPECT_EQ(contents("B.dat"), kData);
}

TEST_F(SameFile, TheNullDeviceMayBeReadAndWrittenAtOnce) {
  openChannel("NUL.dat", 1, ChannelMode::Read);
  EXPECT_EQ(raisedBy([] { openChannel("NUL.inc", 2, ChannelMode::Write); }), std::nullopt);
  EXPECT_EQ(atEnd(1), -1);
}

// The name is renamed between any look at it and the opening: what is compared is the file
// that the handle was opened on. The seam makes the rename at the worst moment, just before
// the opening, to each kind of link to the data file.
TEST_F(SameFile, ALinkSlippedInBeforeTheOpeningIsFoundOnTheHandle) {
  static fs::path gDir;
  static bool gHard = false;
  gDir = dir_;
  // Puts a link to B.dat in the place of B.inc, by a rename.
  static const auto slipIn = [] {
    if (gHard) {
      fs::create_hard_link(gDir / "B.dat", gDir / "LINK");
    } else {
      fs::create_symlink("B.dat", gDir / "LINK");
    }
    fs::rename(gDir / "LINK", gDir / "B.inc");
  };
  OsCalls beforeOpening = systemOsCalls();
  beforeOpening.openWrite = [](const std::string& path, OsHandle* handle) {
    slipIn();
    return systemOsCalls().openWrite(path, handle);
  };
  // No include file: the link comes after the look that found none, before the creation.
  OsCalls beforeCreating = systemOsCalls();
  beforeCreating.create = [](const std::string& path, OsHandle* handle) {
    slipIn();
    return systemOsCalls().create(path, handle);
  };
  for (const OsCalls* calls : {&beforeOpening, &beforeCreating}) {
    for (const bool hard : {false, true}) {
      gHard = hard;
      put("B.dat", kData);
      if (calls == &beforeOpening) put("B.inc", "old");
      openChannel(name("B.dat"), 1, ChannelMode::Read);
      const OsCalls* before = useOsCalls(calls);
      const Failure failure = failureOf([&] { openChannel(name("B.inc"), 2, ChannelMode::Write); });
      useOsCalls(before);
      EXPECT_EQ(failure.code, reportedNumber(ErrorCode::FileAlreadyOpen)) << failure;
      EXPECT_TRUE(failure.text.ends_with("it is the same file as " + name("B.dat") +
                                         ", which is open for reading"))
          << failure;
      EXPECT_EQ(atEnd(1), 0);
      closeAll();
      EXPECT_EQ(contents("B.dat"), kData) << hard;
      for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
        fs::remove(entry.path());
      }
    }
  }
}

// An overlay shows the file of its lower directory under a device of its own: the data file
// read through the overlay, and the include file a link into the lower directory, are one
// file. Needs the right to mount (the tests as root); skipped otherwise.
TEST_F(SameFile, AFileOfAnOverlayIsKnownThroughItsLowerDirectory) {
  for (const char* sub : {"lower", "upper", "work", "merged"}) fs::create_directory(dir_ / sub);
  std::ofstream(dir_ / "lower" / "B.dat", std::ios::binary) << kData;
  const std::string options = "lowerdir=" + (dir_ / "lower").string() +
                              ",upperdir=" + (dir_ / "upper").string() +
                              ",workdir=" + (dir_ / "work").string();
  if (::mount("overlay", (dir_ / "merged").c_str(), "overlay", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "cannot mount an overlay here: " << std::strerror(errno);
  }
  fs::create_symlink(dir_ / "lower" / "B.dat", dir_ / "merged" / "B.inc");
  openChannel(name("MERGED/B.dat"), 1, ChannelMode::Read);
  const Failure failure =
      failureOf([&] { openChannel(name("MERGED/B.inc"), 2, ChannelMode::Write); });
  closeAll();
  EXPECT_EQ(failure.code, reportedNumber(ErrorCode::FileAlreadyOpen)) << failure;
  EXPECT_EQ(contents("lower/B.dat"), kData);
  EXPECT_EQ(contents("merged/B.dat"), kData);
  // An include file of its own beside it on the overlay is written as any other.
  fs::remove(dir_ / "merged" / "B.inc");
  openChannel(name("MERGED/B.dat"), 1, ChannelMode::Read);
  openChannel(name("MERGED/B.inc"), 2, ChannelMode::Write);
  selectOutput(2);
  writeText("written", true);
  closeAll();
  EXPECT_EQ(contents("merged/B.inc"), "written\r\n");
  ::umount((dir_ / "merged").c_str());
}

}  // namespace
}  // namespace sg::test
