// Reading lines: blocks, characters, the line rules, the end test, and the one line source
// that hands out a line where it lies.
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "services/files/channel_table.h"

namespace sg {

using namespace channels;

namespace {

// The failures of a line read, out of its way as those above.
[[noreturn, gnu::cold, gnu::noinline]] void failPastEnd(const TextChannel& channel) {
  fail(ErrorCode::InputPastEndOfFile, "cannot read " + channelName(channel) + ": no line is left");
}

[[noreturn, gnu::cold, gnu::noinline]] void failRead(const TextChannel& channel, OsResult result) {
  failWithReason(transferError(result.status, channel.charDevice),
                 "cannot read " + channelName(channel), result.error);
}

// Reads the next block; false at the end of the data. A refused read is "path/file access
// error" on a file and "device I/O error" on a device.
bool readBlock(TextChannel& channel) {
  if (channel.device) {  // KYBD: is never read for real
    channel.dataRemains = false;
    return false;
  }
  std::size_t delivered = 0;
  if (const OsResult result =
          os().read(channel.handle, channel.buffer.data(), channel.bufferSize, &delivered);
      !result.ok()) {
    failRead(channel, result);
  }
  if (delivered == 0) {
    channel.dataRemains = false;
    return false;
  }
  channel.fill = delivered;
  channel.index = 0;
  return true;
}

// The next character, or -1 at the end. Byte 26 ends a file's data and stays unread.
int readCharacter(TextChannel& channel) {
  if (!channel.dataRemains) return -1;
  if (channel.index == channel.fill && !readBlock(channel)) return -1;
  const unsigned char c = channel.buffer[channel.index++];
  if (c == kEndOfData && !channel.charDevice) {
    --channel.index;
    channel.dataRemains = false;
    return -1;
  }
  return c;
}

void putBack(TextChannel& channel) { --channel.index; }

// The bytes below 32 among the 64 from `bytes` on, one bit each (bit i for bytes[i]): the
// stop bytes of a file's line are among them. SSE2 (every x86-64 processor has it) looks
// at 16 bytes per step; elsewhere eight at a time in a word, exactly: adding 0x60 to a
// byte's low seven bits carries into its high bit when they are 32 or more, and never into
// the next byte.
std::uint64_t controlBits(const unsigned char* bytes) {
#if defined(__SSE2__)
  const __m128i highest = _mm_set1_epi8(0x1F);
  std::uint64_t bits = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * part));
    const __m128i below = _mm_cmpeq_epi8(_mm_max_epu8(v, highest), highest);
    bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(below)))
            << (16 * part);
  }
  return bits;
#else
  constexpr std::uint64_t kEachByte = 0x0101010101010101u;
  std::uint64_t bits = 0;
  for (int part = 0; part < 8; ++part) {
    std::uint64_t word;
    std::memcpy(&word, bytes + 8 * part, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const std::uint64_t atLeast32 = (word & kEachByte * 0x7F) + kEachByte * 0x60;
    const std::uint64_t below = ~(atLeast32 | word) & kEachByte * 0x80;
    // One bit per byte, gathered into the top byte by the multiplication.
    bits |= ((below >> 7) * 0x0102040810204080u >> 56) << (8 * part);
  }
  return bits;
#endif
}

// Finds the bytes below 32 of a block in order, in windows of 64 bytes; the last, shorter
// window one byte at a time, so that nothing past the block's filled bytes is looked at.
// Each look is at or after the byte that the look before it found.
struct ControlScan {
  const unsigned char* buffer;
  std::size_t fill;
  std::size_t base;  // the window whose bits are in hand: from `base` on
  std::uint64_t bits;

  ControlScan(const unsigned char* bytes, std::size_t filled, std::size_t from)
      : buffer(bytes), fill(filled), base(from), bits(window(from)) {}

  std::uint64_t window(std::size_t at) const {
    if (at + 64 <= fill) return controlBits(buffer + at);
    std::uint64_t tail = 0;
    for (std::size_t i = at; i < fill; ++i) {
      if (buffer[i] < 0x20) tail |= std::uint64_t{1} << (i - at);
    }
    return tail;
  }
  // The first byte below 32 at `from` or after it, or `fill`.
  std::size_t next(std::size_t from) {
    if (from >= base + 64) {
      base = from;
      bits = window(base);
    } else {
      bits &= ~std::uint64_t{0} << (from - base);
    }
    while (bits == 0) {
      base += 64;
      if (base >= fill) return fill;
      bits = window(base);
    }
    return base + static_cast<std::size_t>(std::countr_zero(bits));
  }
};

// The bytes that stop a line's run of ordinary bytes (everything but CR, LF, NUL and, on a
// file, byte 26), on a file and on a character device (where 26 is an ordinary character).
// All are below 32: the scan finds the candidates, one look-up each decides.
using StopBytes = std::array<bool, 256>;
constexpr StopBytes makeStopBytes(bool endOfData) {
  StopBytes stops{};
  stops[kCarriageReturn] = stops[kLineFeed] = stops[0] = true;
  stops[kEndOfData] = endOfData;
  return stops;
}
constexpr StopBytes kFileStops = makeStopBytes(true);
constexpr StopBytes kDeviceStops = makeStopBytes(false);

// The first stop byte at `from` or after it in the block, or its fill.
std::size_t nextStop(ControlScan& scan, const StopBytes& stops, std::size_t from) {
  std::size_t at = scan.next(from);
  while (at < scan.fill && !stops[scan.buffer[at]]) at = scan.next(at + 1);
  return at;
}

// How many bytes from `index` on go into a line unchanged, within the current block.
std::size_t ordinaryRun(const TextChannel& channel) {
  if (!channel.dataRemains || channel.index >= channel.fill) return 0;
  ControlScan scan(channel.buffer.data(), channel.fill, channel.index);
  return nextStop(scan, channel.charDevice ? kDeviceStops : kFileStops, channel.index) -
         channel.index;
}

[[noreturn, gnu::cold, gnu::noinline]] void failLineTooLong(const TextChannel& channel) {
  fail(ErrorCode::IllegalFunctionCall, "cannot read " + channelName(channel) +
                                           ": a line is longer than " +
                                           std::to_string(kMaxTextLength - 1) + " characters");
}

// A line holds at most 32766 characters.
void appendToLine(const TextChannel& channel, Text& line, const unsigned char* bytes,
                  std::size_t count) {
  if (line.size() + count >= static_cast<std::size_t>(kMaxTextLength)) failLineTooLong(channel);
  line.append(reinterpret_cast<const char*>(bytes), count);
}

// Whether readCharacter would give a character from the block in hand, which putBack would
// then return: a byte is waiting, and it is no end of a file's data.
bool characterWaiting(const TextChannel& channel) {
  return channel.dataRemains && channel.index < channel.fill &&
         (channel.buffer[channel.index] != kEndOfData || channel.charDevice);
}

// The end (its CR) of the line that lies whole in the block from `at` on, as a line read
// takes it there: a run of one or more ordinary bytes, shorter than a line may be, then CR
// LF, both in the block; 0 when there is none. (A run of one or more bytes means that a
// character is waiting, see characterWaiting.) A block can hold a line longer than a line
// may be: that one is left to readLine, which stops the run as appendToLine does.
std::size_t wholeLineEnd(const TextChannel& channel, ControlScan& scan, std::size_t at) {
  const std::size_t end = nextStop(scan, channel.charDevice ? kDeviceStops : kFileStops, at);
  const std::size_t run = end - at;
  if (run == 0 || run >= static_cast<std::size_t>(kMaxTextLength) || end + 1 >= channel.fill ||
      channel.buffer[end] != kCarriageReturn || channel.buffer[end + 1] != kLineFeed) {
    return 0;
  }
  return end;
}

// The line that lies whole in the block from the next byte on: what readLine would copy
// out, handed out where it lies, the channel past its line end; false, nothing taken, when
// there is none.
[[gnu::always_inline]] inline bool viewWholeLine(TextChannel& channel, std::string_view& view) {
  if (!channel.dataRemains || channel.index >= channel.fill) return false;
  // The usual line, shorter than 63 bytes: its end is the first byte below 32 of the 64
  // from the line's start, when that is a CR with the LF right after it, both in the
  // block; the first stop byte is then that CR, as wholeLineEnd would find it.
  if (channel.index + 64 <= channel.fill) {
    const unsigned char* const line = channel.buffer.data() + channel.index;
    const auto run = static_cast<unsigned>(std::countr_zero(controlBits(line)));
    if (run - 1 < 62 && line[run] == kCarriageReturn && line[run + 1] == kLineFeed) {
      view = {reinterpret_cast<const char*>(line), run};
      channel.index += run + 2;
      return true;
    }
  }
  ControlScan scan(channel.buffer.data(), channel.fill, channel.index);
  const std::size_t end = wholeLineEnd(channel, scan, channel.index);
  if (end == 0) return false;
  view = {reinterpret_cast<const char*>(channel.buffer.data() + channel.index),
          end - channel.index};
  channel.index = end + 2;
  return true;
}

}  // namespace

int atEnd(int number) {
  TextChannel& channel = openChannelNumbered(number);
  if (channel.mode != ChannelMode::Read) failMode(channel, ChannelMode::Read);
  if (characterWaiting(channel)) return 0;
  if (readCharacter(channel) < 0) return -1;
  putBack(channel);
  return 0;
}

void selectInput(int number) {
  const TextChannel& channel = openChannelNumbered(number);
  if (channel.mode != ChannelMode::Read) failMode(channel, ChannelMode::Read);
  gInputChannel = number;
}

void readLine(Text& line) {
  const int number = gInputChannel;
  gInputChannel = 0;
  TextChannel& channel = openChannelNumbered(number);
  line.clear();
  if (!characterWaiting(channel)) {
    if (readCharacter(channel) < 0) failPastEnd(channel);
    putBack(channel);
  }
  // After one or more LFs, a CR goes into the line instead of ending it.
  bool afterLineFeed = false;
  for (;;) {
    if (const std::size_t run = ordinaryRun(channel); run > 0) {
      appendToLine(channel, line, channel.buffer.data() + channel.index, run);
      channel.index += run;
      afterLineFeed = false;
      // The usual line end, CR LF, within the block: what the steps below do with it.
      if (channel.index + 1 < channel.fill && channel.buffer[channel.index] == kCarriageReturn &&
          channel.buffer[channel.index + 1] == kLineFeed) {
        channel.index += 2;
        return;
      }
      continue;
    }
    const int c = readCharacter(channel);
    if (c < 0) return;  // the end of the data completes the last line
    const auto byte = static_cast<unsigned char>(c);
    if (c == kCarriageReturn && !afterLineFeed) {
      // The line is complete; a LF right after the CR belongs to it. The keyboard is not
      // read ahead.
      if (!channel.device) {
        const int next = readCharacter(channel);
        if (next >= 0 && next != kLineFeed) putBack(channel);
      }
      return;
    }
    if (c != 0) appendToLine(channel, line, &byte, 1);
    afterLineFeed = c == kLineFeed;
  }
}

std::optional<std::uint64_t> regularFileSize(int number) {
  if (!validNumber(number) || !tableEntry(number) || !tableEntry(number)->regularFile ||
      tableEntry(number)->device != nullptr) {
    return std::nullopt;
  }
  return tableEntry(number)->fileSize;
}

namespace {

// nextLine for a line that does not lie whole in the block in hand: by the end test and the
// line's read, each at its place. Out of the converter's loop, which it would crowd.
[[gnu::noinline]] std::optional<LineRead> nextLineByStatements(int number, Text& line,
                                                               LineSites sites) {
  if (atSite(sites.endTest, [number] { return atEnd(number); }) != 0) return std::nullopt;
  return atSite(sites.read, [number, &line] {
    selectInput(number);
    // The end test may have read the next block, and the line may lie whole in it now.
    if (std::string_view view; viewWholeLine(*tableEntry(number), view)) {
      gInputChannel = 0;
      return LineRead{view, false};
    }
    readLine(line);
    return LineRead{line, true};
  });
}

}  // namespace

std::optional<LineRead> nextLine(int number, Text& line, LineSites sites) {
  // The usual line: whole in the block in hand. Taking it is what the end test, the choice
  // of the channel and readLine would do then, none of which can fail.
  if (validNumber(number) && tableEntry(number) && tableEntry(number)->mode == ChannelMode::Read) {
    if (std::string_view view; viewWholeLine(*tableEntry(number), view)) {
      gInputChannel = 0;  // selected, and the statement ended by the line read
      return LineRead{view, false};
    }
  }
  return nextLineByStatements(number, line, sites);
}

}  // namespace sg
