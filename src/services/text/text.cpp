/*
 * Searches, joins, trims and upper-cases byte strings, turning the library's 0-based offsets into
 * positions from 1.
 */
#include "services/text/text.h"

#include "services/errors/run_error.h"

namespace sg {

namespace {

// Bytes of 128 and above fail this range test whether char is signed or not.
char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int findText(std::string_view text, std::string_view pattern, int start) {
  if (start < 1) raiseError(ErrorCode::IllegalFunctionCall);
  if (text.empty()) return 0;
  const auto from = static_cast<std::size_t>(start - 1);
  // Tested before the empty pattern, so an empty pattern at start 5 of "TEST" gives 0, not 5.
  if (from >= text.size()) return 0;
  if (pattern.empty()) return start;
  const std::size_t at = text.find(pattern, from);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

Text joinText(std::string_view first, std::string_view second) {
  // Checked before anything is reserved or copied.
  if (first.size() + second.size() > static_cast<std::size_t>(kMaxTextLength)) {
    raiseError(ErrorCode::IllegalFunctionCall);
  }
  Text joined;
  joined.reserve(first.size() + second.size());
  joined.append(first);
  joined.append(second);
  return joined;
}

bool sameText(std::string_view first, std::string_view second) { return first == second; }

Text trimLeft(std::string_view text) {
  const std::size_t at = text.find_first_not_of(' ');
  return at == std::string_view::npos ? Text() : Text(text.substr(at));
}

Text trimRight(std::string_view text) {
  const std::size_t at = text.find_last_not_of(' ');
  // at is an index, so the length is one more: "10 " has at 1 and keeps 2 characters.
  return at == std::string_view::npos ? Text() : Text(text.substr(0, at + 1));
}

Text upperCase(std::string_view text) {
  Text result(text);
  for (char& c : result) c = upperLetter(c);
  return result;
}

Text tailOfCommandLine(std::string_view rest) {
  const std::size_t first = rest.find_first_not_of(' ');
  rest = first == std::string_view::npos ? std::string_view() : rest.substr(first);
  // The explicit length 2 keeps the NUL in the search set; without it the literal would end after
  // the CR.
  const std::size_t stop = rest.find_first_of(std::string_view("\r\0", 2));
  if (stop != std::string_view::npos) rest = rest.substr(0, stop);
  // Leading blanks are already gone and do not count towards the limit; a longer tail is cut,
  // where joinText raises.
  if (rest.size() > static_cast<std::size_t>(kMaxTextLength)) rest = rest.substr(0, kMaxTextLength);
  return upperCase(rest);
}

}  // namespace sg
