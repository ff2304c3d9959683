// Format templates: one output line laid out by a pattern.
//
// A statement is begun on a pattern (format_pattern.h) and takes one item per field: a
// number for a numeric field, a text for a one-character field. The literal text before a
// field is written when its item arrives, the text after it right after the field, and the
// item flagged `last` is followed by the line end. An item after the pattern's last field
// starts the pattern again on the same line. A number's text is its reference layout
// (field_layout.h); a one-character field shows the text's first character, a blank for
// an empty text. Examples (a · is a blank):
//   "<#####.###|!>" with 1.5, "10"         -> <····1.500|1>
//   "// texture molo!  = ### atoms", "1", 1000 -> // texture molo1  = %1000 atoms
//
// Errors: RunError 5 for a pattern without a field (the empty pattern included) and for a
// numeric field of more than 24 positions, raised when the scan reaches it, after the
// literal text before it has been written; RunError 13 for a number to a "!" field or a
// text to a numeric field.
//
// A statement keeps the parse of its pattern while the next statement begins with the same
// pattern, so a statement kept alive from line to line allocates nothing once its storage
// has grown.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "services/numbers/digits.h"
#include "services/text/text.h"

namespace sg {

// A whole line laid out by a statement at `out`; returns its length, or 0 when the
// statement finds that it cannot lay the line out this way (then nothing at `out` counts).
using LayLine = std::size_t (*)(const void* context, char* out);

// Where a statement's bytes go: the selected output channel, or a caller's buffer.
struct OutputSink {
  void (*writeBytes)(void* target, std::string_view bytes) = nullptr;
  void (*endLine)(void* target) = nullptr;
  void* target = nullptr;
  // Optional (null: never in place): for a destination that can hold a whole line where it
  // will stay. Calls lay(context, out) with room for `room` bytes at `out` and, when lay
  // returns a length, ends the line on those bytes as writeBytes and endLine would. Returns
  // whether it ended the line: false when lay returned 0, and false without calling lay
  // when it has no such room at the moment.
  bool (*layInPlace)(void* target, std::size_t room, LayLine lay, const void* context) = nullptr;
};

// Appends to `line`; the line end appends CR LF, as the include file's lines end.
OutputSink textSink(Text& line);

// A formatted output statement. What it keeps (the pattern's parse, the pending field, the
// bytes not yet handed to the sink, the plan for filling a whole line at once) is its own.
// A statement moved from holds nothing: it may only be destroyed or assigned to.
struct StatementState;
struct FormatTemplate {
  FormatTemplate();
  ~FormatTemplate();
  FormatTemplate(FormatTemplate&&) noexcept;
  FormatTemplate& operator=(FormatTemplate&&) noexcept;

  std::unique_ptr<StatementState> state;
};

// Opens a statement on the selected output channel. Writes nothing.
void beginTemplate(FormatTemplate& statement, std::string_view pattern);
// The same, writing to `sink` instead of the channel.
void beginTemplate(FormatTemplate& statement, std::string_view pattern, OutputSink sink);
// beginTemplate(statement, its pattern) on the selected output channel, or with `sink`: a
// statement started again on the pattern that it was last begun with (the empty pattern if
// it never was), without comparing the pattern with itself. For a caller that keeps a
// statement for one constant pattern.
void beginTemplateAgain(FormatTemplate& statement);
void beginTemplateAgain(FormatTemplate& statement, const OutputSink& sink);
// Whether the statement was ever begun, and so holds a pattern that beginTemplateAgain
// takes up.
bool hasPattern(const FormatTemplate& statement);

void putNumber(FormatTemplate& statement, float value, bool last);
// An exact whole-number count (countDigits), laid out from its digits.
void putNumber(FormatTemplate& statement, const DigitForm& value, bool last);
void putText(FormatTemplate& statement, std::string_view text, bool last);

// One item of putItems: a single for a numeric field, or a text for a one-character field.
struct TemplateItem {
  float number = 0;
  std::string_view text;
  bool isText = false;
};

// The items in turn, the final one last: the bytes and errors of putNumber and putText
// called one after another, except that the bytes reach the sink together after the final
// item (or before a RunError), since nothing can come between the items of one call. Items
// that fill the pattern may be laid out in place at the sink (its layInPlace).
void putItems(FormatTemplate& statement, std::span<const TemplateItem> items);

// For a caller with room of its own: the bytes that putItems hands over for a whole line of
// items that fill the pattern (without the line end), laid out at `out`, which has room for
// lineRoom(statement) bytes, on a begun statement with nothing pending. Returns the line's
// length, or 0 when the line cannot be laid out this way (then nothing at `out` counts, and
// putItems is the way). Raises what putItems would.
std::size_t lineRoom(const FormatTemplate& statement);
std::size_t layLineAt(const FormatTemplate& statement, std::span<const TemplateItem> items,
                      char* out);

}  // namespace sg
