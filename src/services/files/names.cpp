#include "services/files/names.h"

#include <cstdint>
#include <optional>
#include <string>

#include "services/errors/run_error.h"
#include "services/files/names_platform.h"

namespace sg {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Characters that no file name may hold (besides "*" and "?", and "." where it is a
// second one in its component).
bool isRejected(char c) {
  constexpr std::string_view kRejected = "\"+,:;<=>[]|*?";
  return static_cast<unsigned char>(c) < 32 || kRejected.find(c) != std::string_view::npos;
}

// Why a component has no shape: none, a rejected character, a second ".", or a "." after a
// name part of nine or more characters (whose ninth already began the extension).
enum class ShapeFault : std::uint8_t { None, RejectedCharacter, SecondDot, LongNamePart };

struct Shaping {
  ShapeFault fault = ShapeFault::None;
  char character = 0;  // the rejected character
};

// Shapes one component to a name part of at most eight characters, a "." and an
// extension of three: when a component without "." reaches its ninth character, a "." is
// put in front of it, and such an extension keeps four characters. Characters beyond the
// extension are dropped (but still checked).
Shaping shapeComponent(std::string_view component, Text* shaped) {
  shaped->clear();
  std::size_t nameLength = 0;
  bool inExtension = false;
  bool dotPutIn = false;
  std::size_t extensionLength = 0;
  std::size_t extensionLimit = 0;
  for (const char c : component) {
    if (c == '.') {
      if (inExtension) return {dotPutIn ? ShapeFault::LongNamePart : ShapeFault::SecondDot};
      inExtension = true;
      extensionLimit = 3;
      shaped->push_back('.');
      continue;
    }
    if (isRejected(c)) return {ShapeFault::RejectedCharacter, c};
    if (!inExtension) {
      if (nameLength < 8) {
        shaped->push_back(c);
        ++nameLength;
        continue;
      }
      inExtension = true;
      dotPutIn = true;
      extensionLimit = 4;
      shaped->push_back('.');
    }
    if (extensionLength < extensionLimit) {
      shaped->push_back(c);
      ++extensionLength;
    }
  }
  return {};
}

}  // namespace

Text entryKey(std::string_view entry) {
  Text shaped;
  if (shapeComponent(entry, &shaped).fault != ShapeFault::None) return Text();
  return upperCase(shaped);
}

const Device* deviceNamed(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return nullptr;
  const Text head = upperCase(name.substr(0, 4));
  for (const Device& device : kDevices) {
    if (head == device.name) return &device;
  }
  return nullptr;
}

// Notes why a name is refused, and raises `code`.
void refuseName(std::string_view name, std::string_view purpose, ErrorCode code,
                std::string_view reason) {
  std::string text = "cannot open " + std::string(name);
  if (!purpose.empty()) text += " " + std::string(purpose);
  raiseError(code, text + ": " + std::string(reason));
}

namespace {

std::string shapeFaultText(const Shaping& shaping, std::string_view component) {
  switch (shaping.fault) {
    case ShapeFault::RejectedCharacter: {
      const auto code = static_cast<unsigned char>(shaping.character);
      if (code < 32)
        return "a file name may not hold a control character (code " + std::to_string(code) + ")";
      std::string text = "a file name may not hold \"";
      text.push_back(shaping.character);
      text.push_back('"');
      return text;
    }
    case ShapeFault::LongNamePart:
      return "\"" + std::string(component.substr(0, component.find('.'))) +
             "\" is longer than the eight characters a name may have before its \".\"";
    default:
      return "\"" + std::string(component) + "\" holds a second \".\"";
  }
}

}  // namespace

FileName parseFileName(std::string_view name, std::string_view purpose) {
  FileName result;
  std::size_t at = 0;
  char drive = 0;
  if (name.size() >= 2 && name[1] == ':') {
    drive = upperCase(name.substr(0, 1))[0];
    result.drive = name.substr(0, 2);
    at = 2;
  }
  const bool fromRoot = at < name.size() && isSeparator(name[at]);
  NameStart start = startOfName(drive, fromRoot, name, purpose);
  result.fullPath = std::move(start.drive);
  // A name from the drive's current directory counts toward the limit of a full path as if
  // that directory were the drive's root (see platform.h).
  if (!fromRoot) result.fullPath.push_back('\\');
  result.startDirectory = std::move(start.directory);
  // Components between separators; the separators are copied as they are.
  std::string_view rest = name.substr(at);
  for (;;) {
    std::size_t end = 0;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    Text shaped;
    const std::string_view component = rest.substr(0, end);
    if (const Shaping shaping = shapeComponent(component, &shaped);
        shaping.fault != ShapeFault::None) {
      refuseName(name, purpose, ErrorCode::BadFileName, shapeFaultText(shaping, component));
    }
    result.fullPath += upperCase(shaped);
    result.given.emplace_back(component);
    result.shaped.push_back(std::move(shaped));
    if (end == rest.size()) break;
    result.fullPath.push_back(rest[end]);
    rest.remove_prefix(end + 1);
  }
  if (result.fullPath.size() > kMaxFullPath) {
    refuseName(name, purpose, ErrorCode::BadFileName,
               "its full path " + result.fullPath + " is longer than " +
                   std::to_string(kMaxFullPath) + " characters");
  }
  // A file needs a name before its suffix: "SUB/", "SUB/.dat" and "C:.dat" name none, and
  // would otherwise reach a hidden file ".dat" or the directory itself.
  const Text& last = result.shaped.back();
  if (last.empty() || last.front() == '.') {
    refuseName(name, purpose, ErrorCode::BadFileName,
               last.empty() ? "there is no file name after the last \"\\\" or \"/\""
                            : "there is no file name before \"" + result.given.back() + "\"");
  }
  return result;
}

std::string hostPath(const FileName& name) { return findOnDisk(name).path; }

}  // namespace sg
