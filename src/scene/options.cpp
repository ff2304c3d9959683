/*
 * Turns the argument list into a ParsedOptions without printing anything: an error is returned as
 * text for the caller to show. readCommandWords splits the arguments by a grammar of plain flags,
 * set through pointers, and of options with a value, which go to setValue and from there to
 * setMovieValue for the movie options. A word that is no option becomes NAME. Checks that involve
 * several options wait until all the words are read, and the first error found is the one kept.
 */
#include "scene/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "scene/movie_options.h"
#include "scene/print_size.h"
#include "services/text/command_words.h"

namespace sg {

namespace {

// The limits, defaults and exit statuses are written out by hand here, while the error messages
// build their limits from the constants. A change to a default in SceneOptions or to an exit
// status has to be made in this text as well.
constexpr std::string_view kUsage =
    "Usage: sphergen-scene [OPTION]... NAME\n"
    "Writes NAME.pov, a POV-Ray scene for the include file NAME.inc that sphergen makes\n"
    "from NAME.dat: a texture molo0 to molo9 coloured for each atom type, a camera that\n"
    "frames the atoms from their best face, and soft lights. NAME is the data file's name\n"
    "without its suffix: at most eight characters, with no \".\" in it or in its\n"
    "directories. A structure file (4JSV.pdb, x.cif.gz, x.sdf ...) in its place is\n"
    "imported first with sphergen-import into a data file here (4JSV.dat: the file's name\n"
    "up to its first '.', or a short name made from it where sphergen takes no such name)\n"
    "and converted; with a short name the scene and the picture take FILE's name.\n"
    "A NAME.pov that is no longer as sphergen-scene wrote it (edited by hand) is kept.\n"
    "\n"
    "  --width N            picture width in pixels (default 640)\n"
    "  --height N           picture height in pixels (default 480)\n"
    "  --output FILE        write the scene as FILE, any path (default NAME.pov)\n"
    "  --background COLOUR  black (default), white, or r,g,b with each from 0 to 1\n"
    "                       in sRGB, or transparent (a PNG with alpha; no depth cue)\n"
    "  --quality QUALITY    draft (fast), normal (default) or final (smoother)\n"
    "  --size LENGTH        the picture's width for print: 10cm, 85mm, 4in; its pixels\n"
    "                       at --dpi, and the height the default shape's or --height\n"
    "  --dpi N              dots per inch of --size and of the PNG (default 300)\n"
    "  --ortho              orthographic camera (default perspective)\n"
    "  --view VIEW          orient (default: the model's principal axes), front (x right,\n"
    "                       y up, z toward you) or x,y,z (the direction toward you)\n"
    "  --render             then run povray in the scene's directory: writes the\n"
    "                       scene's name with .png (NAME.png; FILE.pov gives FILE.png),\n"
    "                       running sphergen first when NAME.inc is missing or older;\n"
    "                       an edited scene is rendered as it is\n"
    "  --style STYLE        spacefill (default), ball-and-stick or sticks\n"
    "  --colour SCHEME      element (default), chain, residue, bfactor or one colour\n"
    "  --select SEL         only the atoms of a selection in gemmi's syntax (/1/A/10-50)\n"
    "                       (these three for a structure file: see sphergen-import(1))\n"
    "  --force              replace the scene even where it was edited by hand\n"
    "  --turn N             a scene whose camera turns a full circle in N frames; with\n"
    "                       --render its frames NAME-0001.png to NAME-000N.png\n"
    "  --all-models         NAME is a structure file: one frame per model (or molecule),\n"
    "                       one camera framing them all\n"
    "  --frames A-B         render the frames A to B only (implies --render)\n"
    "  --movie OUT          join the frames into OUT (.mp4, .webm or .gif) with ffmpeg\n"
    "                       (implies --render)\n"
    "  --fps N              the movie's frames a second (default 25)\n"
    "  --help               show this text\n"
    "  --version            show the version\n"
    "\n"
    "Exit status: 0 done, 2 a bad command line (NAME holds a \".\", ...), 55 the scene or\n"
    "the picture would replace NAME.dat, NAME.inc or the scene, 127 povray (or sphergen,\n"
    "sphergen-import) not found, 3 povray failed, 4 the structure file could not be\n"
    "imported, 5 nothing to show (no atoms, or all of radius 0), 8 the scene was edited\n"
    "and is kept (give --force, or --output FILE), another number the numbered error of\n"
    "reading or writing a file (53: NAME.dat not found).\n"
    "With --movie: 9 ffmpeg not found (nothing is rendered), 10 ffmpeg failed.\n"
    "See sphergen-scene(1).\n"
    "\n"
    "Render the scene yourself in the directory of the files:\n"
    "  povray +INAME.pov +W640 +H480 +A -D\n";

constexpr std::string_view kVersion = "sphergen-scene 0.10\n";

// A whole number from 1 to `largest`.
std::optional<int> wholeNumber(std::string_view text, int largest) {
  // A "-" is read by from_chars but then fails the lower limit of 1, and a "+" is not read at all.
  // Empty text and a number too large for an int give an error status, and "80px" fails because
  // `end` stops at the "p".
  int value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > largest) return std::nullopt;
  return value;
}

// The same limit holds for width and height; setValue names it in its message from the same
// constant.
std::optional<int> pictureSide(std::string_view text) { return wholeNumber(text, kMaxPictureSide); }

// Three numbers separated by commas: "0.5,1,0".
std::optional<std::array<double, 3>> threeNumbers(std::string_view text) {
  // Reads from left to right, with `at` at the first character not yet used. For "0.5,1,0" it
  // stops at the first comma, steps over it, reads 1, and so on to the end. Blanks are not
  // skipped, so "0.5, 1,0" is refused.
  std::array<double, 3> values{};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at == end || *at != ',') return std::nullopt;
      ++at;
    }
    const auto [next, status] = std::from_chars(at, end, values[i]);
    // from_chars also accepts "inf" and "nan" as numbers, so the status alone does not keep them
    // out.
    if (status != std::errc{} || !std::isfinite(values[i])) return std::nullopt;
    at = next;
  }
  // Anything after the third number, a fourth one included, makes the whole text invalid.
  if (at != end) return std::nullopt;
  return values;
}

// The lengths of a view direction that unit() can divide by: the squares of its components
// neither overflow nor underflow (to 0, or to digits lost among the subnormals).
constexpr double kShortestDirection = 1e-150;
// The square of 1e150 is 1e300, still below a double's largest value of about 1.8e308; the square
// of 1e-150 is 1e-300, still above the smallest normal one of about 2.2e-308.
constexpr double kLongestDirection = 1e150;

// Whether `v` has such a length, computed without squaring out of range.
bool normalisable(const Vector3& v) {
  // Dividing by the largest component first keeps the squares at 1 or below. For 3e200,4e200,0 the
  // scaled vector is 0.75,1,0 with length 1.25, so the true length is 5e200 and the direction is
  // refused, though 4e200 squared would have overflowed.
  const double largest = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
  if (!(largest > 0) || !std::isfinite(largest)) return false;
  const double length = largest * norm((1 / largest) * v);
  // For a component as small as 1e-310 the factor 1 / largest is infinite, and the length comes
  // out infinite or not a number. Both fail this comparison, so such a direction is refused too.
  return length >= kShortestDirection && length <= kLongestDirection;
}

// The names are matched exactly, in lower case; other text has to be three numbers. "transparent"
// is dealt with in setValue before this is called.
std::optional<Rgb> backgroundColour(std::string_view text) {
  if (text == "black") return Rgb{0, 0, 0};
  if (text == "white") return Rgb{1, 1, 1};
  const std::optional<std::array<double, 3>> c = threeNumbers(text);
  if (!c) return std::nullopt;
  for (const double v : *c) {
    if (!(v >= 0 && v <= 1)) return std::nullopt;
  }
  return Rgb{(*c)[0], (*c)[1], (*c)[2]};
}

// Keep this list in step with the branches of setValue. Its last branch has no test of its own, so
// an option listed here without a branch there would have its value read as a --view.
bool takesValue(std::string_view option) {
  return option == "--width" || option == "--height" || option == "--output" ||
         option == "--background" || option == "--view" || option == "--style" ||
         option == "--colour" || option == "--select" || option == "--quality" ||
         option == "--size" || option == "--dpi" || isMovieOption(option);
}

// Sets the option's value; an error message when the value cannot be used.
std::string setValue(SceneOptions& options, std::string_view option, std::string_view value) {
  const auto refuse = [&](std::string_view wanted) {
    return std::string(option) + " takes " + std::string(wanted) + ", not '" + std::string(value) +
           "'";
  };
  // The movie options go first, so that they do not reach the final branch, which takes what is
  // left to be --view.
  if (isMovieOption(option)) return setMovieValue(options, option, value);
  if (option == "--width" || option == "--height") {
    const std::optional<int> side = pictureSide(value);
    if (!side) return refuse("a whole number from 1 to " + std::to_string(kMaxPictureSide));
    (option == "--width" ? options.width : options.height) = *side;
    (option == "--width" ? options.widthGiven : options.heightGiven) = true;
  } else if (option == "--output") {
    if (value.empty()) return refuse("a file name");
    options.output = value;
  } else if (option == "--style" || option == "--colour" || option == "--select") {
    // sphergen-import judges their values, and refuses bad ones with a bad command line.
    options.importOptions.push_back(std::string(option) + "=" + std::string(value));
  } else if (option == "--background") {
    // Assigned for each --background, so the last one given decides: "--background transparent
    // --background white" ends with an opaque white. For a transparent picture the colour is a
    // default Rgb, which keeps the test below from refusing the word.
    options.transparent = value == "transparent";
    const std::optional<Rgb> colour = options.transparent ? Rgb{} : backgroundColour(value);
    if (!colour) return refuse("black, white, transparent or r,g,b with each from 0 to 1");
    options.background = *colour;
  } else if (option == "--quality") {
    const std::optional<Quality> quality = qualityNamed(value);
    if (!quality) return refuse("draft, normal or final");
    options.quality = *quality;
  } else if (option == "--size") {
    // The length is only checked here and kept as text. Its pixels depend on --dpi, which may come
    // later on the command line, so applyPrintSize runs after all the words.
    if (!lengthInInches(value)) return refuse("a length such as 10cm, 85mm or 4in");
    options.size = value;
  } else if (option == "--dpi") {
    const std::optional<int> dpi = wholeNumber(value, kMaxDpi);
    if (!dpi) return refuse("a whole number from 1 to " + std::to_string(kMaxDpi));
    options.dpi = *dpi;
    // The value alone cannot tell "--dpi 300" from the default of 300, and renderPicture needs to
    // know whether a resolution was asked for before it records one in the PNG.
    options.dpiGiven = true;
  } else {
    if (value == "orient") {
      options.view = ViewChoice::Orient;
    } else if (value == "front") {
      options.view = ViewChoice::Front;
    } else {
      const std::optional<std::array<double, 3>> d = threeNumbers(value);
      // 0,0,0 is tested here to give it a message of its own; normalisable would refuse it as
      // well, but with the message about the length.
      if (!d || ((*d)[0] == 0 && (*d)[1] == 0 && (*d)[2] == 0)) {
        return refuse("orient, front or a direction x,y,z that is not 0,0,0");
      }
      const Vector3 direction{(*d)[0], (*d)[1], (*d)[2]};
      if (!normalisable(direction)) {
        return refuse("a direction x,y,z whose length is from 1e-150 to 1e150");
      }
      options.view = ViewChoice::Direction;
      // Kept at the length given, not scaled to 1; the check above means that it can be normalised
      // later.
      options.direction = direction;
    }
  }
  return {};
}

}  // namespace

std::string_view sceneUsage() { return kUsage; }
std::string_view sceneVersion() { return kVersion; }

ParsedOptions parseSceneOptions(int argc, const char* const* argv) {
  ParsedOptions parsed;
  // The grammar below holds the addresses of these fields, so the flags are set directly in
  // `parsed`, which has to stay in place while the words are read.
  SceneOptions& options = parsed.options;
  bool haveName = false;
  const CommandGrammar grammar{{{"--help", &options.help},
                                {"-h", &options.help},
                                {"--version", &options.version},
                                {"--ortho", &options.orthographic},
                                {"--render", &options.render},
                                {"--force", &options.force},
                                {"--all-models", &options.allModels}},
                               takesValue};
  parsed.error = readCommandWords(argc, argv, grammar, [&](const CommandWord& word) {
    // The text returned from this function is the error for the word, and an empty one accepts it.
    if (word.kind == WordKind::Option) return setValue(options, word.text, word.value);
    if (haveName) {
      return "only one NAME may be given ('" + std::string(word.text) + "' is a second)";
    }
    options.name = word.text;
    // The operand is the argument itself: its place among them, by its address.
    for (int i = 0; i < argc; ++i) {
      // Compares addresses, not text, so in "--output x x" the operand is found and not the equal
      // value before it. This needs `word.text` to point into argv itself; a copy of the word
      // would leave `nameIndex` at -1.
      if (argv[i] == word.text.data()) parsed.nameIndex = i;
    }
    haveName = true;
    return std::string();
  });
  // --help and --version need no NAME. An error from the words themselves is kept rather than
  // replaced by this one.
  if (parsed.error.empty() && !haveName && !options.help && !options.version) {
    parsed.error = "no NAME given";
  }
  // Both calls may change the options as well as refuse them: checkMovieOptions sets `render` for
  // --frames and --movie. They run once the whole command line is in, and the second is skipped
  // when the first reports an error.
  if (parsed.error.empty()) parsed.error = applyPrintSize(options);
  if (parsed.error.empty()) parsed.error = checkMovieOptions(options);
  return parsed;
}

}  // namespace sg
