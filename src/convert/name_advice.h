// What to say about a base name that is refused for the "." in it: what was refused, and
// the command to type in its place. The converter and sphergen-scene take a data file's
// base name without its suffix and without any "." on the way to it.
//
//   refusedNameAdvice("caffeine.dat", "sphergen")
//     -> NAME "caffeine.dat" refused: NAME is given without a suffix (here ".dat"); type
//        instead: sphergen caffeine
//   refusedNameAdvice("../mol/peptide", "sphergen")
//     -> NAME "../mol/peptide" refused: NAME may hold no "." (here in its directory
//        "../mol"); cd there first: cd ../mol && sphergen peptide
//   refusedNameAdvice("./examples/caffeine", "sphergen")
//     -> ... name the directory without it: sphergen examples/caffeine
#pragma once

#include <string>
#include <string_view>

namespace sg {

// The line (without the program's prefix and line end) for `typed`, a name that holds a
// "."; `command` is what comes before the name in the command to type ("sphergen", or
// "sphergen-scene --render"). A name that begins with "-" follows "--" when the command
// reads options (`takesOptions`), as sphergen-scene does; sphergen takes any such word
// as the name.
std::string refusedNameAdvice(std::string_view typed, std::string_view command,
                              bool takesOptions = false);

// A word of a shell command, not its first, as the shell reads it: in single quotes unless
// it is made of characters that the shell takes literally there.
std::string shellWord(std::string_view word);

}  // namespace sg
