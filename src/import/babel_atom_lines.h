// The atoms' own lines in the formats whose coordinates Open Babel reads with the C
// library (XYZ, SDF/MOL, MOL2): used by babel_files.cpp to check Open Babel's values
// against the file's text.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace sg {

// Open Babel's readers of XYZ, SDF/MOL and MOL2 files read a coordinate with the C
// library, which takes "0x10" for 16, "1,5" for 1 and, in SDF and MOL files, "abc" or a
// blank field for 0; the importer takes the text of the atom's own line instead, where
// Open Babel read its value. The text is that value's when it is a decimal number: the C
// library rounds it correctly, as from_chars does, so the two doubles are the same bits; a
// text that is no decimal number is left for the importer to refuse. The atom's line is
// found from where Open Babel's stream stands before the molecule, without reading the
// format itself; the atoms come in the file's order, so each line is found once.

// The lines of the molecule that Open Babel reads next.
struct MoleculeLines {
  const std::string& bytes;
  std::size_t at = 0;  // where the molecule starts
  long line = 1;       // the line there
  // The start of the molecule's line `lineIndex` (0: its first line), where the last look
  // ended.
  std::size_t lineStart = 0;
  long lineIndex = 0;

  // The text of the molecule's line `index`, without its line end; none past the file.
  std::optional<std::string_view> text(long index) {
    if (index < lineIndex) {
      lineStart = at;
      lineIndex = 0;
    }
    for (; lineIndex < index && lineStart < bytes.size(); ++lineIndex) {
      const std::size_t end = bytes.find('\n', lineStart);
      lineStart = end == std::string::npos ? bytes.size() : end + 1;
    }
    if (lineIndex < index || lineStart >= bytes.size()) return std::nullopt;
    std::size_t end = bytes.find('\n', lineStart);
    if (end == std::string::npos) end = bytes.size();
    std::string_view found(bytes.data() + lineStart, end - lineStart);
    if (!found.empty() && found.back() == '\r') found.remove_suffix(1);
    return found;
  }

  // The file's line number of the molecule's line `index`.
  long fileLine(long index) const { return line + index; }

  // To where the stream stands before Open Babel reads the next molecule (it passes over
  // the blank lines after a molecule).
  void moveTo(std::size_t offset) {
    offset = std::min(offset, bytes.size());
    line +=
        static_cast<long>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    at = offset;
    lineStart = offset;
    lineIndex = 0;
  }
};

// The blank-separated fields of a line.
inline std::vector<std::string_view> blankFields(std::string_view text) {
  std::vector<std::string_view> found;
  for (std::size_t next = 0; next < text.size();) {
    const std::size_t first = text.find_first_not_of(" \t\r", next);
    if (first == std::string_view::npos) break;
    const std::size_t last = std::min(text.find_first_of(" \t\r", first), text.size());
    found.push_back(text.substr(first, last - first));
    next = last;
  }
  return found;
}

inline std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// The formats whose atoms the importer finds on their lines.
enum class Layout {
  // Every other format: Open Babel's values alone.
  None,
  // A line with the count of atoms, a title line, then a line per atom of its element and
  // x, y and z, separated by blanks.
  Xyz,
  // SDF and MOL: a title, program and comment line, the counts line, then the atom block.
  // V2000: the counts line's columns 1-3 give the atoms, each atom line has x, y and z in
  // columns 1-10, 11-20 and 21-30. V3000: the atom lines between "M  V30 BEGIN ATOM" and
  // "M  V30 END ATOM" give the index, type, x, y, z and the atom-atom mapping number.
  Mdl,
  // MOL2: the lines after "@<TRIPOS>ATOM", up to the next section, give the id, name, x,
  // y and z.
  Mol2,
};

// An atom's line in the file and the text of its three coordinates there.
struct AtomText {
  long line = 0;
  std::array<std::string, 3> coordinates;
  // V3000: whether the line has the index, type, coordinates and the atom-atom mapping
  // number that such a line must have (Open Babel's reader reads past a shorter one).
  bool whole = true;
};

// Finds the line of each atom of the molecule that Open Babel reads next, in the layout of
// its format.
class AtomLineFinder {
 public:
  AtomLineFinder(const std::string& bytes, Layout layout) : lines_{bytes}, layout_(layout) {}

  // To where the stream stands before Open Babel reads the next molecule.
  void moveTo(std::size_t offset) {
    lines_.moveTo(offset);
    found_ = -1;
  }

  // Atom `ordinal` (from 1) of the molecule; none where the molecule has no line of its
  // own for it (an atom that Open Babel added). An atom line that is missing or short
  // gives blank coordinates, for the importer to refuse.
  std::optional<AtomText> atom(long ordinal) {
    if (found_ < 0 || ordinal <= found_) start();
    std::optional<AtomText> text;
    while (found_ < ordinal) {
      text = next();
      if (!text) return std::nullopt;
      ++found_;
    }
    return text;
  }

  // The line of the molecule's first V3000 atom line that lacks a field Open Babel needs
  // (which it reads past the line's fields, and crashes), or 0 where there is none. Asked
  // before Open Babel reads the molecule.
  long shortAtomLine() {
    if (layout_ != Layout::Mdl) return 0;
    start();
    long line = 0;
    if (v3000_) {
      for (std::optional<AtomText> text = next(); text && line == 0; text = next()) {
        if (!text->whole) line = text->line;
      }
    }
    found_ = -1;
    return line;
  }

 private:
  static constexpr long kNoEnd = -1;

  // The first line from `from` on that starts with `head`, or kNoEnd.
  long lineStarting(long from, std::string_view head) {
    for (long index = from;; ++index) {
      const std::optional<std::string_view> text = lines_.text(index);
      if (!text) return kNoEnd;
      if (text->starts_with(head)) return index;
    }
  }

  void start() {
    found_ = 0;
    atoms_ = kNoEnd;
    v3000_ = false;
    switch (layout_) {
      case Layout::Xyz:
        cursor_ = 2;
        break;
      case Layout::Mdl: {
        const std::string_view counts = lines_.text(3).value_or("");
        cursor_ = 4;
        if (counts.find("V3000") != std::string_view::npos) {
          v3000_ = true;
          const long begin = lineStarting(4, "M  V30 BEGIN ATOM");
          cursor_ = begin == kNoEnd ? kNoEnd : begin + 1;
        } else {
          const std::string_view number =
              trimmed(counts.substr(0, std::min<std::size_t>(3, counts.size())));
          long count = 0;
          const std::from_chars_result end =
              std::from_chars(number.data(), number.data() + number.size(), count);
          if (end.ec == std::errc() && end.ptr == number.data() + number.size()) atoms_ = count;
        }
        break;
      }
      case Layout::Mol2: {
        const long begin = lineStarting(0, "@<TRIPOS>ATOM");
        cursor_ = begin == kNoEnd ? kNoEnd : begin + 1;
        break;
      }
      case Layout::None:
        cursor_ = kNoEnd;
        break;
    }
  }

  // The atom on the line at the cursor, which moves past it.
  std::optional<AtomText> next() {
    if (cursor_ == kNoEnd) return std::nullopt;
    AtomText atom;
    atom.line = lines_.fileLine(cursor_);
    switch (layout_) {
      case Layout::Xyz: {
        const std::vector<std::string_view> fields =
            blankFields(lines_.text(cursor_++).value_or(""));
        for (std::size_t axis = 0; axis < 3 && axis + 1 < fields.size(); ++axis) {
          atom.coordinates[axis] = fields[axis + 1];
        }
        return atom;
      }
      case Layout::Mdl:
        return v3000_ ? nextV3000(atom) : nextV2000(atom);
      case Layout::Mol2: {
        // A blank line is an atom line too, as Open Babel's reader takes it.
        const std::optional<std::string_view> text = lines_.text(cursor_);
        if (!text || text->starts_with("@<TRIPOS>")) return std::nullopt;
        ++cursor_;
        const std::vector<std::string_view> fields = blankFields(*text);
        for (std::size_t axis = 0; axis < 3 && axis + 2 < fields.size(); ++axis) {
          atom.coordinates[axis] = fields[axis + 2];
        }
        return atom;
      }
      case Layout::None:
        break;
    }
    return std::nullopt;
  }

  std::optional<AtomText> nextV2000(AtomText& atom) {
    if (atoms_ != kNoEnd && found_ >= atoms_) return std::nullopt;
    const std::string_view text = lines_.text(cursor_++).value_or("");
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const std::size_t column = 10 * axis;
      if (column < text.size()) atom.coordinates[axis] = trimmed(text.substr(column, 10));
    }
    return atom;
  }

  std::optional<AtomText> nextV3000(AtomText& atom) {
    const std::optional<std::string_view> text = lines_.text(cursor_);
    if (!text || text->starts_with("M  V30 END")) return std::nullopt;
    ++cursor_;
    // "M", "V30", the index, the type, x, y and z. A line continued on the next (ending in
    // '-') is not joined, as Open Babel's reader does not: its '-' is no number.
    const std::vector<std::string_view> fields = blankFields(*text);
    atom.whole = fields.size() >= 8;
    for (std::size_t axis = 0; axis < 3 && 4 + axis < fields.size(); ++axis) {
      atom.coordinates[axis] = fields[4 + axis];
    }
    return atom;
  }

  MoleculeLines lines_;
  Layout layout_;
  long found_ = -1;      // the ordinal of the atom found last; -1: none in this molecule
  long cursor_ = 0;      // the line where the next atom is looked for
  long atoms_ = kNoEnd;  // the atoms that the counts line gives
  bool v3000_ = false;
};

// Whether `text` is a decimal number whose correctly rounded double is `value`, or one
// beyond the doubles' range where `value` is too. False for a text that is no decimal
// number; the caller tells those apart.
inline bool sameValue(std::string_view text, double value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double read = 0;
  const std::from_chars_result end = std::from_chars(text.data(), text.data() + text.size(), read);
  if (end.ptr != text.data() + text.size()) return false;
  if (end.ec == std::errc::result_out_of_range) return !std::isfinite(value) || value == 0;
  return end.ec == std::errc() && read == value;
}

}  // namespace sg
