// A file opened for writing is never a file that a channel has open, by whatever name: the
// include file may not be the data file through a link of either kind or another path.
#include <gtest/gtest.h>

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

// The look at the include file goes through the system's table like every other request;
// when it fails, the run stops as the opening would have stopped, with the file unchanged.
TEST_F(SameFile, AFailedLookIsAnsweredAsTheOpeningWould) {
  put("B.dat", kData);
  put("B.inc", "old");
  struct Case {
    OsStatus answer;
    int error;
    Failure failure;
  };
  const std::string opening = "cannot open " + name("B.inc") + " for writing";
  const Case cases[] = {
      {OsStatus::Failed, 0, {reportedNumber(ErrorCode::TooManyFiles), opening}},
      {OsStatus::AccessDenied,
       EACCES,
       {reportedNumber(ErrorCode::PathFileAccessError), opening + ": Permission denied"}},
      {OsStatus::PathNotFound,
       ENOTDIR,
       {reportedNumber(ErrorCode::PathNotFound), opening + ": Not a directory"}},
      {OsStatus::FileNotFound, ENOENT, {0, ""}},  // nothing there: opened as a new file
  };
  for (const Case& c : cases) {
    openChannel(name("B.dat"), 1, ChannelMode::Read);
    {
      OsFaultScope faults({{OsCallKind::Identity, 1, c.answer, -1, c.error}});
      EXPECT_EQ(failureOf([&] { openChannel(name("B.inc"), 2, ChannelMode::Write); }), c.failure);
      EXPECT_EQ(faults.calls(OsCallKind::Identity), 1);
    }
    closeAll();
    EXPECT_EQ(contents("B.inc"), c.failure.code == 0 ? "" : "old");
    EXPECT_EQ(contents("B.dat"), kData);
    put("B.inc", "old");
  }
}

}  // namespace
}  // namespace sg::test
