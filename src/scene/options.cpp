#include "scene/options.h"

#include <charconv>
#include <optional>

namespace sg {

namespace {

constexpr std::string_view kUsage =
    "Usage: sphergen-scene [--width N] [--height N] NAME\n"
    "Writes NAME.pov, a POV-Ray scene for the include file NAME.inc that sphergen makes\n"
    "from NAME.dat: a texture molo0 to molo9 coloured for each atom type, a camera and\n"
    "lights that frame the model. NAME is given as to sphergen, without a suffix.\n"
    "\n"
    "  --width N    picture width in pixels (default 640)\n"
    "  --height N   picture height in pixels (default 480)\n"
    "  --help       show this text\n"
    "\n"
    "Then render in the directory of the files: povray +INAME.pov +W640 +H480\n";

std::optional<int> pictureSide(std::string_view text) {
  int value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > kMaxPictureSide) return std::nullopt;
  return value;
}

}  // namespace

std::string_view sceneUsage() { return kUsage; }

ParsedOptions parseSceneOptions(int argc, const char* const* argv) {
  ParsedOptions parsed;
  SceneOptions& options = parsed.options;
  bool haveName = false;
  bool optionsEnded = false;
  const auto fail = [&parsed](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
        continue;
      }
      if (arg == "--help" || arg == "-h") {
        options.help = true;
        continue;
      }
      const std::size_t equals = arg.find('=');
      const std::string_view option = arg.substr(0, equals);
      if (option != "--width" && option != "--height") {
        return fail("unknown option '" + std::string(arg) + "'");
      }
      std::string_view value;
      if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return fail(std::string(option) + " needs a value");
      }
      const std::optional<int> side = pictureSide(value);
      if (!side) {
        return fail(std::string(option) + " takes a whole number from 1 to " +
                    std::to_string(kMaxPictureSide) + ", not '" + std::string(value) + "'");
      }
      (option == "--width" ? options.width : options.height) = *side;
      continue;
    }
    if (haveName) return fail("only one NAME may be given ('" + std::string(arg) + "' is a second)");
    options.name = arg;
    haveName = true;
  }
  if (!haveName && !options.help) return fail("no NAME given");
  return parsed;
}

}  // namespace sg
