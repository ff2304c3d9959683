// sphergen-scene's scenes of many frames as users make them: a turn rendered whole, in
// ranges and into a movie, the frames' bytes the same whichever run made them, and the
// command lines it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/frames.h"
#include "scene/turn.h"
#include "support/harness.h"
#include "support/picture.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kScene = SPHERGEN_SCENE_BINARY;
const fs::path kMolecules = SPHERGEN_MOLECULES;

// CAFFEINE.dat in a directory of its own.
void caffeineIn(const fs::path& dir) {
  fs::copy_file(kMolecules / "CAFFEINE.dat", dir / "CAFFEINE.dat");
}

RunResult scene(const fs::path& dir, std::vector<std::string> args) {
  return runProgram(kScene, {.args = std::move(args), .dir = dir});
}

std::string frame(const fs::path& dir, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "CAFFEINE-%04d.png", number);
  return readFile(dir / name);
}

// What the directory holds besides the data, include and scene files: the run leaves no
// directory or file of its own behind.
std::vector<std::string> othersIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "CAFFEINE.dat" && name != "CAFFEINE.inc" && name != "CAFFEINE.pov") {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The pixels of a PNG frame, through ffmpeg's PPM writer.
Image pixelsOf(const fs::path& png) {
  const fs::path ppm = png.parent_path() / (png.stem().string() + ".ppm");
  const RunResult run = runProgram(
      "/usr/bin/ffmpeg", {.args = {"-loglevel", "error", "-y", "-i", png.string(), ppm.string()},
                          .dir = png.parent_path()});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  Image image = readPpm(ppm);
  fs::remove(ppm);
  return image;
}

TEST(SceneTurn, RendersEveryFrameInOneRunAndJoinsThemIntoAMovie) {
  TempDir dir;
  caffeineIn(dir.path);
  const RunResult run =
      scene(dir.path, {"--turn", "8", "--movie", "x.mp4", "--width=64", "--height=48", "caffeine"});
  ASSERT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.output,
            "Wrote CAFFEINE.inc from CAFFEINE.dat\n"
            "Wrote CAFFEINE.pov, the scene for CAFFEINE.inc (24 atoms)\n"
            "Wrote CAFFEINE-0001.png to CAFFEINE-0008.png (8 frames, 64 x 48)\n"
            "Wrote x.mp4 (8 frames at 25 a second)\n");
  std::vector<std::string> expected;
  for (int i = 1; i <= 8; ++i) expected.push_back(fs::path(framePath("CAFFEINE.png", i)).string());
  expected.push_back("x.mp4");
  EXPECT_EQ(othersIn(dir.path), expected);
  const RunResult probe = runProgram(
      "/usr/bin/ffprobe",
      {.args = {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                "stream=nb_read_frames,width,height", "-of", "csv=p=0", "x.mp4"},
       .dir = dir.path});
  EXPECT_EQ(probe.output, "64,48,8\n") << probe.errors;
  // The scene says how it is rendered, and turns its camera, lights and depth cue.
  const std::string pov = readFile(dir.path / "CAFFEINE.pov");
  EXPECT_NE(pov.find("//   povray +ICAFFEINE.pov +W64 +H48 +A -D -J +KFI1 +KFF8 +KI0 +KF1 +KC\r\n"),
            std::string::npos);
  std::size_t turned = 0;
  for (std::size_t at = pov.find("transform { Sphergen_Turn }"); at != std::string::npos;
       at = pov.find("transform { Sphergen_Turn }", at + 1)) {
    ++turned;
  }
  EXPECT_EQ(turned, 4u) << "the camera, two lights and the fog";
  // The molecule is in the picture in every frame, none of it cut by the border, and
  // the frames differ.
  for (int i = 1; i <= 8; ++i) {
    const Image image = pixelsOf(dir.path / fs::path(framePath("CAFFEINE.png", i)));
    ASSERT_EQ(image.width, 64);
    std::size_t drawn = 0;
    for (int row = 0; row < image.height; ++row) {
      for (int column = 0; column < image.width; ++column) {
        const auto& p = image.pixels[static_cast<std::size_t>(row * image.width + column)];
        if (p[0] + p[1] + p[2] <= 12) continue;
        ++drawn;
        const bool border =
            row == 0 || column == 0 || row == image.height - 1 || column == image.width - 1;
        EXPECT_FALSE(border) << "frame " << i << " at " << column << "," << row;
      }
    }
    EXPECT_GT(drawn, 300u) << "frame " << i;
    if (i > 1) {
      EXPECT_NE(frame(dir.path, i), frame(dir.path, i - 1)) << "frame " << i;
    }
  }
}

// A frame's bytes depend on its angle only: the frames of two ranges are those of the
// whole run, those of POV-Ray on one thread too, and frame 2k - 1 of an 8-frame turn is
// frame k of a 4-frame one.
TEST(SceneTurn, RangesAndOtherRunsGiveTheSameFramesByteForByte) {
  TempDir whole;
  TempDir ranges;
  TempDir half;
  for (const fs::path& dir : {whole.path, ranges.path, half.path}) caffeineIn(dir);
  const std::vector<std::string> size{"--width=48", "--height=36", "caffeine"};
  const auto turn = [&](const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.end(), size.begin(), size.end());
    const RunResult run = scene(dir, args);
    EXPECT_EQ(run.exitStatus, 0) << run.errors;
    return run;
  };
  turn(whole.path, {"--turn=8", "--render"});
  turn(ranges.path, {"--turn=8", "--frames=6-8"});
  const RunResult second = turn(ranges.path, {"--turn=8", "--frames", "1-5"});
  // The scene that the first range wrote is left as it is.
  EXPECT_EQ(second.output, "Wrote CAFFEINE-0001.png to CAFFEINE-0005.png (5 frames, 48 x 36)\n");
  turn(half.path, {"--turn=4", "--frames=1-3"});
  // A machine of one core: POV-Ray on one thread renders the same bytes.
  TempDir single;
  caffeineIn(single.path);
  fs::create_directory(single.path / "bin");
  writeFile(single.path / "bin" / "povray", "#!/bin/sh\nexec /usr/bin/povray \"$@\" +WT1\n");
  fs::permissions(single.path / "bin" / "povray", fs::perms::owner_all);
  const RunResult oneThread = runProgram(
      kScene, {.args = {"--turn=8", "--frames=2-3", "--width=48", "--height=36", "caffeine"},
               .dir = single.path,
               .environment = {"PATH=" + (single.path / "bin").string() + ":/usr/bin:/bin"}});
  ASSERT_EQ(oneThread.exitStatus, 0) << oneThread.errors;
  for (int i = 2; i <= 3; ++i) {
    EXPECT_EQ(frame(single.path, i), frame(whole.path, i)) << "frame " << i << " on one thread";
  }
  // A turn of one frame is frame 1 of every turn.
  TempDir one;
  caffeineIn(one.path);
  EXPECT_EQ(turn(one.path, {"--turn=1", "--render"}).output,
            "Wrote CAFFEINE.inc from CAFFEINE.dat\n"
            "Wrote CAFFEINE.pov, the scene for CAFFEINE.inc (24 atoms)\n"
            "Wrote CAFFEINE-0001.png (1 frame, 48 x 36)\n");
  EXPECT_EQ(frame(one.path, 1), frame(whole.path, 1));
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(frame(ranges.path, i), frame(whole.path, i)) << "frame " << i;
    if (i % 2 == 1 && i < 7) {
      EXPECT_EQ(frame(half.path, (i + 1) / 2), frame(whole.path, i)) << "frame " << i;
    }
  }
  EXPECT_EQ(withoutRenderNotes(frame(whole.path, 1)), frame(whole.path, 1));
}

TEST(SceneTurn, RefusesValuesItCannotUseAndSaysWhatItTakes) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases{
      {{"--turn", "0"}, "--turn takes a whole number of frames from 1 to 9999, not '0'"},
      {{"--turn=+8"}, "--turn takes a whole number of frames from 1 to 9999, not '+8'"},
      {{"--turn=10000"}, "--turn takes a whole number of frames from 1 to 9999, not '10000'"},
      {{"--turn=8", "--frames=3"},
       "--frames takes A-B, two frame numbers from 1 to 9999 with A <= B (such as 1-25), not "
       "'3'"},
      {{"--turn=8", "--frames=4-3"},
       "--frames takes A-B, two frame numbers from 1 to 9999 with A <= B (such as 1-25), not "
       "'4-3'"},
      {{"--turn=8", "--frames=0-3"},
       "--frames takes A-B, two frame numbers from 1 to 9999 with A <= B (such as 1-25), not "
       "'0-3'"},
      {{"--turn=8", "--frames=7-9"}, "--frames takes A-B within the scene's 8 frames, not '7-9'"},
      {{"--turn=8", "--movie=x.avi"},
       "--movie takes a file name ending in .mp4, .webm or .gif, not 'x.avi'"},
      {{"--turn=8", "--movie=.gif"},
       "--movie takes a file name ending in .mp4, .webm or .gif, not '.gif'"},
      {{"--turn=8", "--movie=x.gif", "--fps=0"},
       "--fps takes a whole number of frames a second from 1 to 240, not '0'"},
      {{"--turn=8", "--fps=30"}, "--fps is the movie's rate: give --movie OUT too"},
      {{"--frames=1-2"}, "--frames needs frames: give --turn N or --all-models"},
      {{"--movie=x.mp4"}, "--movie needs frames: give --turn N or --all-models"},
      {{"--turn=8", "--all-models"},
       "--turn and --all-models do not go together: give one of them"},
      {{"--all-models"},
       "--all-models takes a structure file (x.pdb, x.cif, x.sdf, x.xyz ...) as NAME, not "
       "'caffeine'"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    caffeineIn(dir.path);
    std::vector<std::string> args = c.args;
    args.push_back("caffeine");
    const RunResult run = scene(dir.path, args);
    EXPECT_EQ(run.exitStatus, 2) << c.error;
    EXPECT_EQ(run.errors, "sphergen-scene: " + c.error + "\nTry 'sphergen-scene --help'.\n");
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(othersIn(dir.path), std::vector<std::string>{}) << c.error;
  }
}

// Without ffmpeg nothing is rendered: hours of frames would otherwise end in no movie.
TEST(SceneTurn, WithoutFfmpegTheMovieFailsBeforeAnyFrame) {
  TempDir dir;
  caffeineIn(dir.path);
  fs::create_directory(dir.path / "bin");
  fs::create_symlink("/usr/bin/povray", dir.path / "bin" / "povray");
  const RunResult run =
      runProgram(kScene, {.args = {"--turn=4", "--movie=x.webm", "caffeine"},
                          .dir = dir.path,
                          .environment = {"PATH=" + (dir.path / "bin").string()}});
  EXPECT_EQ(run.exitStatus, 9);
  EXPECT_EQ(run.errors,
            "sphergen-scene: cannot make x.webm: ffmpeg is not on PATH (Debian's package "
            "ffmpeg); nothing was rendered\n");
  std::vector<std::string> left = othersIn(dir.path);
  EXPECT_EQ(left, std::vector<std::string>{"bin"});
}

// A movie that ffmpeg cannot make has its own status; the frames are kept.
TEST(SceneTurn, AMovieThatFfmpegCannotMakeEndsWithItsOwnStatus) {
  TempDir dir;
  caffeineIn(dir.path);
  const RunResult run =
      scene(dir.path, {"--turn=2", "--movie=nodir/x.mp4", "--width=16", "--height=12", "caffeine"});
  EXPECT_EQ(run.exitStatus, 10);
  EXPECT_NE(
      run.errors.find("\nsphergen-scene: ffmpeg could not make nodir/x.mp4 (its exit status "),
      std::string::npos)
      << run.errors;
  EXPECT_EQ(othersIn(dir.path),
            (std::vector<std::string>{"CAFFEINE-0001.png", "CAFFEINE-0002.png"}));
}

// The copies that frame a turn lie every 11.25 degrees, made without the library's
// trigonometry: they close the circle and keep their length.
TEST(SceneTurn, TheFramingCopiesCloseTheCircle) {
  const std::vector<TurnAngle> angles = turnAngles();
  ASSERT_EQ(angles.size(), static_cast<std::size_t>(kTurnCopies));
  EXPECT_NEAR(angles[8].cosine, 0, 1e-14);
  EXPECT_NEAR(angles[8].sine, 1, 1e-14);
  EXPECT_NEAR(angles[16].cosine, -1, 1e-14);
  EXPECT_NEAR(angles[1].cosine, 0.98078528040323043, 1e-15);  // cos 11.25 degrees
  for (const TurnAngle& a : angles) {
    EXPECT_NEAR(a.cosine * a.cosine + a.sine * a.sine, 1, 1e-14);
  }
}

TEST(SceneTurn, FrameNamesAndTheChunksLeftOut) {
  EXPECT_EQ(framePath("/w/CAFFEINE.png", 7), "/w/CAFFEINE-0007.png");
  EXPECT_EQ(framePath("a b.png", 12345), "a b-12345.png");
  const auto chunk = [](std::string_view type, std::string_view data) {
    std::string bytes(3, '\0');
    bytes += static_cast<char>(data.size());
    return bytes + std::string(type) + std::string(data) + "CRC!";
  };
  const std::string signature = "\x89PNG\r\n\x1a\n";
  const std::string kept = chunk("IHDR", "0123456789abc") + chunk("IDAT", "pixels");
  EXPECT_EQ(withoutRenderNotes(signature + chunk("IHDR", "0123456789abc") +
                               chunk("tIME", "1234567") + chunk("tEXt", "Comment\0date") +
                               chunk("IDAT", "pixels") + chunk("IEND", "")),
            signature + kept + chunk("IEND", ""));
  EXPECT_EQ(withoutRenderNotes("GIF89a"), "");
  EXPECT_EQ(withoutRenderNotes(signature + kept), "") << "no IEND";
  EXPECT_EQ(withoutRenderNotes(signature + kept.substr(0, 20)), "") << "a chunk cut short";
}

}  // namespace
}  // namespace sg::test
