/*
 * Turns a refused base name into one line of text that gives the reason and then a remedy. The
 * typed name is cut at its last separator, and the file part again at its first ".", so the reason
 * and the remedy come from the same pieces. The remedy is a rename, the command without the
 * suffix, a cd first, or a directory rebuilt without its "." components. Paths put into a command
 * go through shellWord, while the quoted reason shows them as typed.
 */
#include "convert/name_advice.h"

#include <string>
#include <string_view>
#include <vector>

namespace sg {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The components of a directory, without the empty ones (doubled separators) and without
// ".", which stands for the directory it is in.
std::vector<std::string_view> directoryComponents(std::string_view directory) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  // Runs one past the last character so that the final component, which no separator ends, is
  // collected too: "./a//b" gives "a" and "b".
  for (std::size_t i = 0; i <= directory.size(); ++i) {
    if (i < directory.size() && !isSeparator(directory[i])) continue;
    const std::string_view component = directory.substr(start, i - start);
    if (!component.empty() && component != ".") components.push_back(component);
    start = i + 1;
  }
  return components;
}

}  // namespace

std::string shellWord(std::string_view word) {
  constexpr std::string_view kLiteral =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+=,:@%";
  // An empty word must be quoted as '' or the shell would drop the argument.
  if (!word.empty() && word.find_first_not_of(kLiteral) == std::string_view::npos) {
    return std::string(word);
  }
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      // Nothing escapes a quote inside single quotes, so this closes them, adds an escaped quote
      // and reopens them.
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  return quoted + "'";
}

std::string refusedNameAdvice(std::string_view typed, std::string_view command, bool takesOptions) {
  std::size_t split = typed.size();
  while (split > 0 && !isSeparator(typed[split - 1])) --split;
  // The directory as typed, without the separator after it ("/" stays for the root).
  std::string_view directory = typed.substr(0, split);
  while (directory.size() > 1 && isSeparator(directory.back())) directory.remove_suffix(1);
  const std::string_view file = typed.substr(split);
  // The first "." counts, so "a.b.dat" gives base "a" and suffix ".b.dat", and base never holds a
  // ".".
  const std::size_t dot = file.find('.');
  const std::string_view base = file.substr(0, dot);
  const std::string_view suffix = dot == std::string_view::npos ? "" : file.substr(dot);
  const bool dotInDirectory = directory.find('.') != std::string_view::npos;

  std::string why;
  if (base.empty()) {
    why = "its file name begins with \".\"";
  } else if (!suffix.empty()) {
    why = "NAME is given without a suffix (here \"" + std::string(suffix) + "\")";
  }
  if (dotInDirectory) {
    why += why.empty() ? "NAME may hold no \".\"" : " and may hold no \".\"";
    why += " (here in its directory \"" + std::string(directory) + "\")";
  }
  std::string line = "NAME \"" + std::string(typed) + "\" refused: " + why + "; ";
  if (base.empty()) {
    return line + "rename the data file to NAME.dat, with a NAME that holds no \".\"";
  }
  // The command with the name that it is to be given.
  const auto typing = [&](const std::string& path) {
    const bool endOptions = takesOptions && path.starts_with('-');
    return std::string(command) + (endOptions ? " -- " : " ") + shellWord(path);
  };
  if (!dotInDirectory) {
    return line +
           "type instead: " + typing(std::string(typed.substr(0, split)) + std::string(base));
  }
  // The directory's "." components can go; one that holds a "." otherwise ("..", "a.b")
  // is reached with cd.
  const std::vector<std::string_view> components = directoryComponents(directory);
  bool needsCd = false;
  for (const std::string_view component : components) {
    needsCd = needsCd || component.find('.') != std::string_view::npos;
  }
  if (needsCd) {
    return line + "cd there first: cd " + shellWord(directory) + " && " + typing(std::string(base));
  }
  // "/./mol/x.dat" becomes "/mol/x"; "./x" leaves no components, so just "x".
  std::string path = isSeparator(typed.front()) ? "/" : "";
  for (const std::string_view component : components) path += std::string(component) + "/";
  return line + "name the directory without it: " + typing(path + std::string(base));
}

}  // namespace sg
