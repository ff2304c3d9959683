// Writing: output statements to a channel, blocks of a file, and the line end.
#include <algorithm>
#include <cstring>

#include "services/files/channel_table.h"
#include "services/files/console.h"

namespace sg {

using namespace channels;

namespace {

// A write that failed or stored too little leaves the channel discarded, keeping what it
// stored, and then the run stops: a write that stored too little is "disk full" on a file
// and "device I/O error" on a character device; a refused one is as transferError says.
[[noreturn]] void raiseWriteFailure(int number, std::string text, OsResult result) {
  const bool charDevice = tableEntry(number)->charDevice;
  discard(number);
  const ErrorCode code = result.ok() ? (charDevice ? ErrorCode::DeviceIoError : ErrorCode::DiskFull)
                                     : transferError(result.status, charDevice);
  failWithReason(code, std::move(text), result.error);
}

// The replacement of `channel` has no room to grow: its bytes go into the file it was to
// replace, which is written in place from then on, as a file with two names is. The old
// file's room is then the new one's. False where the system could not begin (the
// replacement stays, and the failure is raised as it came); a move that fails once begun
// goes to `fault`.
[[gnu::cold, gnu::noinline]] bool writeInPlaceInstead(TextChannel& channel, WriteFault& fault) {
  static_cast<void>(os().lock(channel.originalHandle));
  const OsResult moved = os().moveInPlace(channel.replacement, channel.originalHandle);
  if (channel.replacement.handle != kNoHandle) return false;
  channel.replacing = false;
  channel.handle = channel.originalHandle;
  channel.originalHandle = kNoHandle;
  if (!moved.ok()) fault = {"cannot write " + channelName(channel) + " in place", moved};
  return true;
}

// One request of `count` bytes from `bytes` to the file of writing `channel`, after the
// cut that it may still owe; a full medium under a replacement moves the bytes into the
// file it replaces and goes on there. False, with the failure in `fault`, where a step
// failed or stored too little. Touches nothing but the channel's record and the system.
bool requestWrite(TextChannel& channel, const unsigned char* bytes, std::size_t count,
                  WriteFault& fault) {
  if (channel.truncatePending) {
    // Still at the start of the file: this cuts off its old contents.
    channel.truncatePending = false;
    if (const OsResult result = os().truncateHere(channel.handle); !result.ok()) {
      fault = {"cannot cut off the old contents of " + channelName(channel), result};
      return false;
    }
  }
  if (count == 0) return true;
  std::size_t stored = 0;
  OsResult result = os().write(channel.handle, bytes, count, &stored);
  if (!result.ok() && channel.replacing && mediumFull(result)) {
    fault.result = OsStatus::Ok;
    if (writeInPlaceInstead(channel, fault)) {
      if (!fault.result.ok()) return false;
      std::size_t rest = 0;
      result = os().write(channel.handle, bytes + stored, count - stored, &rest);
      stored += rest;
    }
  }
  if (!result.ok()) {
    fault = {"cannot write " + channelName(channel), result};
    return false;
  }
  // The console may report one byte less than it took.
  const std::size_t complete = channel.consoleOut ? count - 1 : count;
  if (stored < complete) {
    fault = {"cannot write " + channelName(channel) + ": only " + std::to_string(stored) + " of " +
                 std::to_string(count) + " bytes could be stored",
             OsStatus::Ok};
    return false;
  }
  return true;
}

}  // namespace

void raiseWriteFault(int number, WriteFault fault) {
  raiseWriteFailure(number, std::move(fault.text), fault.result);
}

void channels::flush(int number) {
  TextChannel& channel = *tableEntry(number);
  // Byte 26 is never written to a character device. The converter writes none, so the
  // scan finds none and moves nothing.
  if (channel.charDevice) {
    unsigned char* const start = channel.waiting();
    unsigned char* const end = std::remove(start, start + channel.index, kEndOfData);
    channel.index = static_cast<std::size_t>(end - start);
  }
  if (WriteFault fault; !requestWrite(channel, channel.waiting(), channel.index, fault)) {
    raiseWriteFault(number, std::move(fault));
  }
  channel.index = 0;
  channel.start = 0;
}

std::optional<std::size_t> takeWaitingBytes(int number, char* out) {
  if (!validNumber(number) || !tableEntry(number)) return std::nullopt;
  TextChannel& channel = *tableEntry(number);
  if (channel.mode != ChannelMode::Write || !channel.blockFile) return std::nullopt;
  const std::size_t count = channel.index;
  std::memcpy(out, channel.waiting(), count);
  channel.index = 0;
  channel.start = 0;
  return count;
}

bool writeBlocks(int number, const char* bytes, std::size_t blocks, std::size_t& done,
                 WriteFault& fault) {
  TextChannel& channel = *tableEntry(number);
  for (done = 0; done < blocks; ++done) {
    const auto* block = reinterpret_cast<const unsigned char*>(bytes) + done * kBlockSize;
    if (!requestWrite(channel, block, kBlockSize, fault)) return false;
  }
  return true;
}

void putWaitingBytes(int number, std::string_view bytes) {
  TextChannel& channel = *tableEntry(number);
  std::memcpy(channel.buffer.data(), bytes.data(), bytes.size());
  channel.start = 0;
  channel.index = bytes.size();
}

namespace {

void writeToDevice(const TextChannel& channel, std::string_view bytes) {
  if (channel.device->sink == DeviceSink::Console) consoleBytes(bytes);
}

// Stores the bytes in the channel's buffer, flushing a full buffer before the next byte.
void writeToChannel(int number, std::string_view bytes) {
  TextChannel& channel = *tableEntry(number);
  // The common case: a file's buffer with room for all of the bytes.
  if (bytes.size() <= channel.bufferSize - channel.index && channel.blockFile) {
    std::memcpy(channel.waiting() + channel.index, bytes.data(), bytes.size());
    channel.index += bytes.size();
    return;
  }
  if (channel.device) {
    writeToDevice(channel, bytes);
    return;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    if (channel.index == channel.bufferSize) flush(number);
    const std::size_t count = std::min(left, channel.bufferSize - channel.index);
    std::memcpy(channel.waiting() + channel.index, data, count);
    channel.index += count;
    data += count;
    left -= count;
  }
}

}  // namespace

void selectOutput(int number) {
  const TextChannel& channel = openChannelNumbered(number);
  if (channel.mode != ChannelMode::Write) failMode(channel, ChannelMode::Write);
  gOutputChannel = number;
}

void writeText(std::string_view text, bool last) {
  if (gOutputChannel == 0) {
    consoleItem(text);
  } else {
    writeToChannel(gOutputChannel, text);
  }
  if (last) endStatement();
}

void writeItemBytes(std::string_view bytes) {
  if (gOutputChannel == 0) {
    consoleBytes(bytes);
  } else {
    writeToChannel(gOutputChannel, bytes);
  }
}

char* itemRoom(std::size_t count) {
  const int number = gOutputChannel;
  if (number == 0 || count > kMaxItemRoom) return nullptr;
  TextChannel& channel = *tableEntry(number);
  if (!channel.blockFile) return nullptr;
  return reinterpret_cast<char*>(channel.waiting() + channel.index);
}

namespace {

// The waiting bytes moved to the buffer's start.
void compact(TextChannel& channel) {
  std::memmove(channel.buffer.data(), channel.waiting(), channel.index);
  channel.start = 0;
}

// The end of endItemInPlace for a line that fills the block, out of line so that the usual
// line's end saves no registers, and of writeLinesInRoom. As writeToChannel would: the full
// block goes out before the byte after it, and the rest of the `waiting` bytes waits where
// it is, moved to the buffer's start only when too little room is left after it. A failed flush discards the channel as it would there.
[[gnu::noinline]] void flushBlockInPlace(int number, std::size_t waiting) {
  TextChannel& channel = *tableEntry(number);
  const std::size_t after = channel.start + kBlockSize;
  channel.index = kBlockSize;
  flush(number);
  channel.start = after;
  channel.index = waiting - kBlockSize;
  if (channel.start > kMostWaitingStart) compact(channel);
}

}  // namespace

char* linesRoom(int number, std::size_t& beforeBlock) {
  if (!validNumber(number) || !tableEntry(number)) return nullptr;
  TextChannel& channel = *tableEntry(number);
  if (channel.mode != ChannelMode::Write || !channel.blockFile) return nullptr;
  if (channel.start + channel.index + kLinesRoom > channel.buffer.size()) compact(channel);
  beforeBlock = kBlockSize - std::min(channel.index, kBlockSize);
  return reinterpret_cast<char*>(channel.waiting() + channel.index);
}

void writeLinesInRoom(std::size_t count, std::size_t& written) {
  const int number = gOutputChannel;
  gOutputChannel = 0;
  TextChannel& channel = *tableEntry(number);
  // As a statement's bytes: a full block goes out before the byte after it.
  std::size_t waiting = channel.index + count;
  while (waiting > kBlockSize) {
    written = count - (waiting - kBlockSize);  // the lines' bytes up to the block's end
    flushBlockInPlace(number, waiting);
    waiting -= kBlockSize;
  }
  channel.index = waiting;
  written = count;
}

void endItemInPlace(std::size_t count) {
  const int number = gOutputChannel;
  TextChannel& channel = *tableEntry(number);
  unsigned char* const end = channel.waiting() + channel.index + count;
  end[0] = kCarriageReturn;
  end[1] = kLineFeed;
  const std::size_t waiting = channel.index + count + 2;
  gOutputChannel = 0;
  if (waiting <= kBlockSize) {
    channel.index = waiting;
    return;
  }
  flushBlockInPlace(number, waiting);
}

void endStatement() {
  const int number = gOutputChannel;
  gOutputChannel = 0;
  if (number == 0) {
    consoleLineEnd();
    return;
  }
  writeToChannel(number, "\r\n");
  if (tableEntry(number)->consoleOut) flush(number);
}

}  // namespace sg
