#include "import/parts.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "services/text/text.h"

namespace sg {

namespace {

// The characters a name's last component may have.
constexpr std::size_t kLongestName = 8;

// The name that part `part` has unless it is taken: `last` cut to leave room for the
// part's number, then that number.
std::string plainPartName(std::string_view last, std::size_t part) {
  const std::string number = std::to_string(part + 1);
  const std::size_t kept = std::min(last.size(), kLongestName - number.size());
  return std::string(last.substr(0, kept)) + number;
}

bool sameName(std::string_view a, std::string_view b) { return upperCase(a) == upperCase(b); }

bool isAmong(std::string_view name, const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& other) { return sameName(name, other); });
}

// The first free name for part `part` of `last` whose plain name is taken: `last` cut
// short, one or more "_", and the part's number, none of `taken`. It is no later part's
// plain name either, since those of more digits have a digit where it has its "_", and
// so no later part's name changes for it. One is always free: a plain name is taken only
// where `last` has seven characters or more, which leaves more such names than parts.
std::string freePartName(std::string_view last, std::size_t part,
                         const std::vector<std::string>& taken) {
  const std::string number = std::to_string(part + 1);
  for (std::size_t marks = 1; marks + number.size() <= kLongestName; ++marks) {
    const std::size_t longest = std::min(last.size(), kLongestName - number.size() - marks);
    for (std::size_t kept = longest + 1; kept-- > 0;) {
      std::string name = std::string(last.substr(0, kept)) + std::string(marks, '_') + number;
      if (!isAmong(name, taken)) return name;
    }
  }
  throw std::logic_error("no free name for part " + number + " of " + std::string(last));
}

// The last components of NAME (first) and of its parts 1 to `part`. A part keeps its plain
// name unless NAME or an earlier part has it already: a NAME that ends in digits, such as
// ABCDEFG2, would otherwise give its second part its own name, and ABCDEF1 would give its
// second and twelfth parts one name. Such a part takes a free name instead.
std::vector<std::string> namesUpTo(std::string_view last, std::size_t part) {
  std::vector<std::string> names{std::string(last)};
  for (std::size_t earlier = 1; earlier <= part; ++earlier) {
    std::string name = plainPartName(last, earlier);
    if (isAmong(name, names)) name = freePartName(last, earlier, names);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

std::string partName(std::string_view baseName, std::size_t part) {
  if (part == 0) return std::string(baseName);
  const std::size_t slash = baseName.find_last_of("/\\:");
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(baseName.substr(0, start)) + namesUpTo(baseName.substr(start), part).back();
}

}  // namespace sg
