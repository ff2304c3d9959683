// Texts: byte strings of 0 to 32767 characters, positions counted from 1.
//
// A Text is a std::string of plain bytes: no character set, comparison by byte value, and
// only a-z and A-Z count as letters. Every operation returns a new text and leaves its
// arguments alone. Positions and counts are plain integers, so that this layer needs
// nothing from the number services. Argument errors raise RunError 5; running out of
// memory for a text is RunError 14 (the handler at the top turns std::bad_alloc into it).
//
// Examples:
//   findText("TEST.DAT", ".")        == 5      findText("", "")            == 0
//   findText("TEST", "")             == 1      joinText("TEST", ".dat")    == "TEST.dat"
//   trimLeft(" 10")                  == "10"   upperCase("test.dat")       == "TEST.DAT"
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace sg {

using Text = std::string;

// 2^15 - 1: lengths, positions and counts are 16-bit signed whole numbers.
constexpr int kMaxTextLength = 32767;

// Position (from 1) of the first occurrence of `pattern` in `text` at or after `start`;
// 0 if none. An empty text gives 0 whatever the pattern; otherwise an empty pattern gives
// `start`. A start below 1 is RunError 5; a start beyond the end gives 0.
int findText(std::string_view text, std::string_view pattern, int start = 1);

// `first` followed by `second`; a result longer than 32767 characters is RunError 5.
Text joinText(std::string_view first, std::string_view second);

bool sameText(std::string_view first, std::string_view second);

// Without leading / trailing blanks (character 32 only; tabs stay).
Text trimLeft(std::string_view text);
Text trimRight(std::string_view text);

// a-z become A-Z; every other byte, 128 and above included, is kept.
Text upperCase(std::string_view text);

// A text field of exactly N characters.
template <std::size_t N>
struct FixedText {
  std::array<char, N> chars{};
};

// Copies the first min(length, N) characters and fills the rest with blanks.
template <std::size_t N>
void setFixed(FixedText<N>& field, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) field.chars[i] = i < text.size() ? text[i] : ' ';
}

template <std::size_t N>
Text fixedToText(const FixedText<N>& field) {
  return Text(field.chars.data(), N);
}

// The command tail: the rest of the command line after the program's name, leading blanks
// dropped, cut before the first CR or NUL, a-z turned into A-Z on the way. What the rest of
// the line is depends on the system (command_line_*.cpp): on Windows the process's own
// command line as the system keeps it (argc and argv are not used), in UTF-8; elsewhere,
// where only separate arguments are handed over, `argv` after the program's name joined
// with single blanks.
Text commandTail(int argc, const char* const* argv);

// The steps above on `rest`, the text after the program's name.
Text tailOfCommandLine(std::string_view rest);

}  // namespace sg
