// The words of a program's command line, read one way for every program of the project:
// flags (--ortho), options with a value (--width 800, --width=800), "--", which ends the
// options, and operands (every other word, and every word after "--"; a lone "-" too).
//
//   {"--width=8", "--ortho", "a", "--", "-b"}
//     -> option "--width" value "8", the flag --ortho set, operand "a", operand "-b"
//   {"--width"}       -> error "--width needs a value"
//   {"--colour=red"}  -> error "unknown option '--colour=red'" (when --colour takes none)
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sg {

enum class WordKind { Option, Operand };

struct CommandWord {
  WordKind kind = WordKind::Operand;
  std::string_view text;   // the option's name ("--width") or the operand
  std::string_view value;  // an option's value
};

struct CommandGrammar {
  // Each flag and what it sets: {"--ortho", &options.orthographic}.
  std::vector<std::pair<std::string_view, bool*>> flags;
  std::function<bool(std::string_view)> takesValue;  // "--width"
};

// Sets each flag met and hands every other word to `visit` in order; stops at the first
// error, its own or the visitor's (a non-empty text), and returns that error, or empty.
std::string readCommandWords(int argc, const char* const* argv, const CommandGrammar& grammar,
                             const std::function<std::string(const CommandWord&)>& visit);

}  // namespace sg
