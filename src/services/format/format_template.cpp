#include "services/format/format_template.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "services/errors/run_error.h"
#include "services/format/field_layout.h"
#include "services/format/format_pattern.h"
#include "services/format/single_layout.h"

namespace sg {

namespace {

// The blocks in which a fill copies a pattern's literal pieces, and the whole pattern.
constexpr std::size_t kLiteralPadding = 16;
constexpr std::size_t kPatternPadding = 64;

// How putItems lays out a whole line of items that fill the pattern's fields, worked out
// when the pattern is parsed (planFill).
struct FillPlan {
  // The pattern followed by kPatternPadding zero bytes, so that it and its literal pieces
  // can be copied in whole blocks.
  Text paddedPattern;
  // The most bytes such a fill can write, into the held bytes or the sink's room (0 when
  // that exceeds the held bytes: then no line is filled at once).
  std::size_t room = 0;
  // The number of items that fill the pattern's fields (0 when room is 0).
  std::size_t items = 0;
  // Whether a fill may start from a copy of the whole pattern, each field's text then
  // written at the field's own place: when every numeric field has at most eight digits
  // (the fields whose usual text is exactly as wide as the field) and the fill's writes
  // stay within room.
  bool byImage = false;
  // For that fill, each field in order: where it starts in the pattern, and its layout.
  struct Field {
    FieldSpec spec;
    std::uint32_t at = 0;
    SingleLayout layout;  // a numeric field's
  };
  std::vector<Field> fields;
};

}  // namespace

struct StatementState {
  Text pattern;
  std::vector<PatternPiece> pieces;
  int pending = -1;  // index into pieces of the field awaiting its item; -1 for none
  OutputSink sink;
  // The bytes of the current item (of every item so far, within putItems), not yet handed
  // to the sink.
  std::array<char, 512> held{};
  std::size_t heldCount = 0;
  FillPlan fill;
};

FormatTemplate::FormatTemplate() : state(std::make_unique<StatementState>()) {}
FormatTemplate::~FormatTemplate() = default;
FormatTemplate::FormatTemplate(FormatTemplate&&) noexcept = default;
FormatTemplate& FormatTemplate::operator=(FormatTemplate&&) noexcept = default;

namespace {

// --- Beginning ---------------------------------------------------------------------------

void planFill(StatementState& statement) {
  FillPlan& fill = statement.fill;
  fill.paddedPattern.assign(statement.pattern);
  fill.paddedPattern.append(kPatternPadding, '\0');
  std::size_t room = 0;
  for (const PatternPiece& piece : statement.pieces) {
    // A literal piece in whole blocks; a numeric field's text with what laySingle may
    // write past it; a one-character field's character.
    const std::size_t blocks = (piece.literalLength + kLiteralPadding - 1) / kLiteralPadding;
    room += (blocks == 0 ? 1 : blocks) * kLiteralPadding;
    if (piece.field.kind == FieldKind::Numeric) room += kLayRoom;
    if (piece.field.kind == FieldKind::OneCharacter) room += 1;
  }
  fill.room = room <= statement.held.size() ? room : 0;
  fill.items = fill.room != 0 ? statement.pieces.size() - 1 : 0;
  // layFill over the image writes the pattern in whole blocks of kPatternPadding, up to
  // kFitRoom bytes from a numeric field's start, and kLiteralPadding bytes right after its
  // end.
  bool image = fill.room != 0;
  std::size_t imageRoom =
      (statement.pattern.size() + kPatternPadding - 1) / kPatternPadding * kPatternPadding;
  for (std::size_t i = 0; i < statement.pieces.size(); ++i) {
    const PatternPiece& piece = statement.pieces[i];
    if (piece.field.kind != FieldKind::Numeric) continue;
    const SingleLayout& layout = fill.fields[i].layout;
    if (layout.limit == 0) image = false;
    const std::size_t start = piece.fieldStart();
    imageRoom = std::max({imageRoom, start + kFitRoom, start + layout.length + kLiteralPadding});
  }
  fill.byImage = image && imageRoom <= fill.room;
}

void parse(StatementState& statement) {
  parsePattern(statement.pattern, statement.pieces);
  // Every piece but the end's has a field; a numeric one's layout constants are worked out
  // here, once.
  statement.fill.fields.clear();
  for (std::size_t i = 0; i + 1 < statement.pieces.size(); ++i) {
    const PatternPiece& piece = statement.pieces[i];
    const SingleLayout layout =
        piece.field.kind == FieldKind::Numeric ? singleLayout(piece.field) : SingleLayout{};
    statement.fill.fields.push_back({piece.field, piece.fieldStart(), layout});
  }
  planFill(statement);
}

// --- Items one by one --------------------------------------------------------------------

// The bytes of an item (the literal text before its field, the field, the literal text
// after it) are collected and handed to the sink together when the item is done, or before
// a RunError, so that the sink sees the same bytes in the same order with fewer calls.
void handOver(StatementState& statement) {
  if (statement.heldCount == 0) return;
  const std::size_t count = statement.heldCount;
  statement.heldCount = 0;
  statement.sink.writeBytes(statement.sink.target, std::string_view(statement.held.data(), count));
}

// Room for `count` (at most the held buffer's size) more bytes of the item, handing the
// held bytes over first when they would not fit.
char* reserveHeld(StatementState& statement, std::size_t count) {
  if (count > statement.held.size() - statement.heldCount) handOver(statement);
  return statement.held.data() + statement.heldCount;
}

void writeBytes(StatementState& statement, std::string_view bytes) {
  if (bytes.size() > statement.held.size()) {
    handOver(statement);
    statement.sink.writeBytes(statement.sink.target, bytes);
    return;
  }
  std::memcpy(reserveHeld(statement, bytes.size()), bytes.data(), bytes.size());
  statement.heldCount += bytes.size();
}

[[noreturn]] void failStatement(StatementState& statement, ErrorCode code) {
  handOver(statement);
  raiseError(code);
}

// Writes the literal text of piece `index` and makes its field pending; the end of the
// pattern leaves none pending. A field too wide to lay out fails here, after the literal
// text before it.
void scanFrom(StatementState& statement, int index) {
  const PatternPiece& piece = statement.pieces[static_cast<std::size_t>(index)];
  if (piece.literalLength != 0) {
    writeBytes(statement,
               std::string_view(statement.pattern).substr(piece.literalStart, piece.literalLength));
  }
  statement.pending = -1;
  switch (piece.field.kind) {
    case FieldKind::None:
      return;
    case FieldKind::TooWide:
      failStatement(statement, ErrorCode::IllegalFunctionCall);
    case FieldKind::Numeric:
    case FieldKind::OneCharacter:
      statement.pending = index;
      return;
  }
}

// The pending field for the next item, which must be of kind `wanted`. With none pending
// the pattern starts again at its first character.
const FieldSpec& fieldForItem(StatementState& statement, FieldKind wanted) {
  if (statement.pending < 0) {
    scanFrom(statement, 0);
    if (statement.pending < 0) failStatement(statement, ErrorCode::IllegalFunctionCall);
  }
  const FieldSpec& field = statement.pieces[static_cast<std::size_t>(statement.pending)].field;
  if (field.kind != wanted) failStatement(statement, ErrorCode::TypeMismatch);
  return field;
}

// After a field's text: the literal text up to the next field or the pattern's end, then,
// for the last item, the line end, which leaves the statement with nothing pending. The
// item's bytes go to the sink now, or, within putItems, with the last item's.
void finishItem(StatementState& statement, bool last, bool handOverNow = true) {
  scanFrom(statement, statement.pending + 1);
  if (handOverNow || last) handOver(statement);
  if (last) {
    statement.sink.endLine(statement.sink.target);
    statement.pending = -1;
  }
}

void putSingle(StatementState& statement, float value, bool last, bool handOverNow) {
  const FieldSpec& field = fieldForItem(statement, FieldKind::Numeric);
  const SingleLayout& layout =
      statement.fill.fields[static_cast<std::size_t>(statement.pending)].layout;
  statement.heldCount += laySingle(value, field, layout, reserveHeld(statement, kLayRoom));
  finishItem(statement, last, handOverNow);
}

// A one-character field: the text's first character, a blank for none.
void putOneCharacter(StatementState& statement, std::string_view text, bool last,
                     bool handOverNow) {
  fieldForItem(statement, FieldKind::OneCharacter);
  writeBytes(statement, text.empty() ? std::string_view(" ") : text.substr(0, 1));
  finishItem(statement, last, handOverNow);
}

// --- A whole line at once ----------------------------------------------------------------

// `length` bytes from `from` to `out` in whole blocks of `Block`: at least one, the usual
// first without a loop test before it, and up to `Block` bytes past `length`, which the
// caller's room allows for.
template <std::size_t Block>
void copyBlocks(char* out, const char* from, std::size_t length) {
  std::memcpy(out, from, Block);
  for (std::size_t done = Block; done < length; done += Block) {
    std::memcpy(out + done, from + done, Block);
  }
}

// The literal text of `piece` at `out`, copied in blocks of kLiteralPadding from the padded
// pattern: up to kLiteralPadding bytes past its end are written and left to be
// overwritten (the fill's room counts them). Returns the end of the literal text.
char* putLiteral(const StatementState& statement, const PatternPiece& piece, char* out) {
  // At least one block, even for an empty piece: the usual literal text takes one block
  // without a loop test before it.
  const std::size_t length = piece.literalLength;
  copyBlocks<kLiteralPadding>(out, statement.fill.paddedPattern.data() + piece.literalStart,
                              length);
  return out + length;
}

bool itemFits(const FieldSpec& field, const TemplateItem& item) {
  return field.kind == (item.isText ? FieldKind::OneCharacter : FieldKind::Numeric);
}

// layFill piece by piece: literal text, field, literal text, ...
[[gnu::noinline]] std::size_t layPieces(const StatementState& statement,
                                        std::span<const TemplateItem> items, char* out) {
  char* const start = out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const PatternPiece& piece = statement.pieces[i];
    const TemplateItem& item = items[i];
    if (!itemFits(piece.field, item)) return 0;
    out = putLiteral(statement, piece, out);
    if (item.isText) {
      *out++ = item.text.empty() ? ' ' : item.text[0];
    } else {
      out += laySingle(item.number, piece.field, statement.fill.fields[i].layout, out);
    }
  }
  out = putLiteral(statement, statement.pieces.back(), out);
  return static_cast<std::size_t>(out - start);
}

// The whole line of items that fill the pattern exactly (in order, each of its field's
// kind, on a statement with nothing pending or held), laid out at `out`, which has the
// fill's room, with nothing to check on the way but each item's kind. Returns the line's
// length, or 0 when an item is not of its field's kind (then what it wrote at `out` is no
// one's).
//
// The usual line is laid out over a copy of the whole pattern (when the plan is byImage):
// when each number's text fits its field exactly, every field's text lies at the field's
// own place in the pattern. An item not of its field's kind, or a number whose text is
// not as wide as its field, sends the line piece by piece instead, from the start.
std::size_t layFill(const StatementState& statement, std::span<const TemplateItem> items,
                    char* out) {
  if (!statement.fill.byImage) return layPieces(statement, items, out);
  const char* const image = statement.fill.paddedPattern.data();
  const std::size_t length = statement.pattern.size();
  copyBlocks<kPatternPadding>(out, image, length);
  // Not reloaded after the stores at `out`.
  const FillPlan::Field* field = statement.fill.fields.data();
  for (const TemplateItem& item : items) {
    const FieldSpec& spec = field->spec;
    const std::size_t at = field->at;
    if (!itemFits(spec, item)) return layPieces(statement, items, out);
    if (item.isText) {
      out[at] = item.text.empty() ? ' ' : item.text[0];
    } else {
      const SingleLayout& layout = field->layout;
      FixedDigits fixed;
      if (!toFixedDigits(item.number, layout.scale, fixed) ||
          !fitDigits(fixed, spec, layout, out + at)) {
        return layPieces(statement, items, out);
      }
      // fitDigits writes up to kFitRoom bytes, at most kLiteralPadding past the field: the
      // pattern's own bytes there are put back.
      static_assert(kFitRoom <= kLiteralPadding + 1);
      const std::size_t after = at + layout.length;
      std::memcpy(out + after, image + after, kLiteralPadding);
    }
    ++field;
  }
  return length;
}

// A fill handed to a sink's layInPlace.
struct FillCall {
  const StatementState* statement;
  std::span<const TemplateItem> items;
};

std::size_t layFillCall(const void* context, char* out) {
  const auto& call = *static_cast<const FillCall*>(context);
  return layFill(*call.statement, call.items, out);
}

void appendToText(void* target, std::string_view bytes) {
  static_cast<Text*>(target)->append(bytes);
}

void endTextLine(void* target) { static_cast<Text*>(target)->append("\r\n"); }

}  // namespace

OutputSink textSink(Text& line) { return OutputSink{&appendToText, &endTextLine, &line}; }

void beginTemplate(FormatTemplate& statement, std::string_view pattern, OutputSink sink) {
  StatementState& state = *statement.state;
  if (state.pieces.empty() || state.pattern != pattern) {
    state.pattern.assign(pattern);
    parse(state);
  }
  state.pending = -1;
  state.sink = sink;
}

void beginTemplateAgain(FormatTemplate& statement, const OutputSink& sink) {
  StatementState& state = *statement.state;
  if (state.pieces.empty()) parse(state);
  state.pending = -1;
  state.sink = sink;
}

bool hasPattern(const FormatTemplate& statement) { return !statement.state->pieces.empty(); }

void putNumber(FormatTemplate& statement, const DigitForm& value, bool last) {
  StatementState& state = *statement.state;
  const FieldSpec& field = fieldForItem(state, FieldKind::Numeric);
  char text[kMaxFieldText];
  writeBytes(state, std::string_view(text, layNumber(value, field, text)));
  finishItem(state, last);
}

void putNumber(FormatTemplate& statement, float value, bool last) {
  putSingle(*statement.state, value, last, true);
}

void putText(FormatTemplate& statement, std::string_view text, bool last) {
  putOneCharacter(*statement.state, text, last, true);
}

void putItems(FormatTemplate& statement, std::span<const TemplateItem> items) {
  StatementState& state = *statement.state;
  // A line of items that may fill the pattern: laid out at the sink's own place when it
  // has room there, otherwise in the held bytes, and handed over with its line end. A line
  // whose items turn out not to fill it goes item by item below, nothing of it committed
  // (when the sink had room, the held bytes' attempt finds the same and costs a second
  // look at the items: only a caller's error takes that way).
  if (!items.empty() && items.size() == state.fill.items && state.pending < 0 &&
      state.heldCount == 0) {
    const OutputSink& sink = state.sink;
    const FillCall call{&state, items};
    if (sink.layInPlace != nullptr &&
        sink.layInPlace(sink.target, state.fill.room, &layFillCall, &call)) {
      state.pending = -1;
      return;
    }
    if (const std::size_t length = layFill(state, items, state.held.data()); length != 0) {
      state.pending = -1;
      state.heldCount = length;
      handOver(state);
      sink.endLine(sink.target);
      return;
    }
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool last = i + 1 == items.size();
    if (items[i].isText) {
      putOneCharacter(state, items[i].text, last, false);
    } else {
      putSingle(state, items[i].number, last, false);
    }
  }
}

std::size_t lineRoom(const FormatTemplate& statement) { return statement.state->fill.room; }

std::size_t layLineAt(const FormatTemplate& statement, std::span<const TemplateItem> items,
                      char* out) {
  const StatementState& state = *statement.state;
  if (items.empty() || items.size() != state.fill.items || state.pending >= 0 ||
      state.heldCount != 0) {
    return 0;
  }
  return layFill(state, items, out);
}

}  // namespace sg
