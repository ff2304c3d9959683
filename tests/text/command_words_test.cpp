// The programs' command lines read one way: flags, options with values, "--" and operands.
#include "services/text/command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sg {
namespace {

// Each word as "flag:--ortho" (when the flag is set), "option:--width=8" or "operand:a",
// or the error.
std::vector<std::string> wordsOf(std::vector<const char*> args) {
  // args begins with the first argument, without a program name.
  std::vector<std::string> words;
  bool ortho = false;
  const CommandGrammar grammar{{{"--ortho", &ortho}},
                               [](std::string_view option) { return option == "--width"; }};
  const std::string error = readCommandWords(
      static_cast<int>(args.size()), args.data(), grammar, [&](const CommandWord& word) {
        // A flag is set through the grammar's pointer with no callback, so it is noted here, ahead
        // of the next word, and cleared so that a repeat would show.
        if (ortho) {
          words.push_back("flag:--ortho");
          ortho = false;
        }
        // Indexed by WordKind, so the order must match its values.
        static constexpr const char* kKinds[] = {"option:", "operand:"};
        std::string text = kKinds[static_cast<int>(word.kind)] + std::string(word.text);
        if (word.kind == WordKind::Option) text += "=" + std::string(word.value);
        words.push_back(text);
        // A nonempty answer ends the reading and comes back as its error.
        return word.text == "stop" ? std::string("stopped") : std::string();
      });
  // Catches a flag that no further word follows.
  if (ortho) words.push_back("flag:--ortho");
  if (!error.empty()) words.push_back("error: " + error);
  return words;
}

TEST(CommandWords, ReadFlagsOptionsAndOperands) {
  using Words = std::vector<std::string>;
  // After "--" even "--ortho" is an operand and leaves the flag alone.
  EXPECT_EQ(
      wordsOf({"--width=8", "--ortho", "a", "--", "-b", "--ortho"}),
      (Words{"option:--width=8", "flag:--ortho", "operand:a", "operand:-b", "operand:--ortho"}));
  // The value may be the next word, and a lone "-" is an operand.
  EXPECT_EQ(wordsOf({"--width", "9", "-"}), (Words{"option:--width=9", "operand:-"}));
  EXPECT_EQ(wordsOf({"--width=", "x"}), (Words{"option:--width=", "operand:x"}));
  EXPECT_EQ(wordsOf({"a", "--width"}), (Words{"operand:a", "error: --width needs a value"}));
  EXPECT_EQ(wordsOf({"--ortho=1"}), (Words{"error: unknown option '--ortho=1'"}));
  // The error ends the reading, so "red" is not reported.
  EXPECT_EQ(wordsOf({"--colour", "red"}), (Words{"error: unknown option '--colour'"}));
  // "stop" is recorded before its error is returned; "later" is not reached.
  EXPECT_EQ(wordsOf({"stop", "later"}), (Words{"operand:stop", "error: stopped"}));
}

}  // namespace
}  // namespace sg
