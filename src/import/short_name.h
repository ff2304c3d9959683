// Short names for data files: where FILE's name up to its first "." is no name that
// sphergen takes (longer than eight characters, a blank or a "+" in it, ...), the data file
// gets a name of at most eight characters made from it, one that is free in the directory
// or already holds the data of a file of the same name, so that importing the same file
// again reuses it.
//
//   shortNameBase("AF-P69905-F1-model_v4.pdb") == "AF-P69905-F1-MODEL_V4"
//   shortNameBase("my protein.cif")            == "MY_PROTEIN"
//   shortNameCandidate("MY_PROTEIN", 0)        == "MY_PROTE"
//   shortNameCandidate("MY_PROTEIN", 1)        == "MY_PRO~1"
//   shortNameCandidate("MY_PROTEIN", 10)       == "MY_PR~10"
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sg {

// The letters and digits of FILE's name up to its first "." (its last component), with
// "-" and "_", and blanks as "_", in upper case; no "-" at the start, where a name would
// read as an option. "MOL" where nothing is left (a name of other letters only).
std::string shortNameBase(std::string_view file);

// The candidate numbered `n`: the base cut to eight characters for 0, else cut so that
// "~n" follows it within eight.
std::string shortNameCandidate(std::string_view base, int n);

// How many candidates are tried after the first.
constexpr int kShortNameTries = 9999;

// What a candidate is in the directory where the data file goes.
enum class NameUse {
  Free,   // no file of the name
  Same,   // the data file of a file of the same name as the one imported
  Taken,  // anything else
};

// The first candidate that is Free or Same by `use`; none when every one is taken.
std::optional<std::string> shortDataName(std::string_view file,
                                         const std::function<NameUse(const std::string&)>& use);

// The file's name as the data file's header records it ("source: ..."): its last
// component, with "%" and every byte that is not printable ASCII as "%" and two hexadecimal
// digits, so that names of other letters stay apart.
//   headerSource("data/\xc3\xa9t\xc3\xa9 1.pdb") == "%C3%A9t%C3%A9 1.pdb"
std::string headerSource(std::string_view file);

}  // namespace sg
