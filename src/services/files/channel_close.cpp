// Closing: every channel, writing out what waits, and putting each replacement in place.
#include "services/files/channel_table.h"

namespace sg {

using namespace channels;

namespace {

// What the name led to when the replacement was refused without an error number.
std::string foundText(Replacement::Found found) {
  switch (found) {
    case Replacement::Found::Directory:
      return ": its name leads to a directory now";
    case Replacement::Found::Fifo:
      return ": its name leads to a FIFO now";
    case Replacement::Found::Socket:
      return ": its name leads to a socket now";
    case Replacement::Found::Device:
      return ": its name leads to a device now";
    case Replacement::Found::SymbolicLink:
      return ": its name is a symbolic link now";
    case Replacement::Found::Other:
      return ": its name leads to no plain file now";
    default:
      return ": its name leads to another open file now";
  }
}

// Puts the finished replacement of channel `number` in place of the file it replaces. A
// refusal leaves that file as it was, and the new one goes.
void putReplacementInPlace(int number) {
  TextChannel& channel = *tableEntry(number);
  channel.replacing = false;
  spareOpenFiles(channel);
  const OsResult result = os().putInPlace(channel.replacement);
  if (result.ok()) return;
  std::string text = "cannot put the new " + channelName(channel) + " in place of the old one";
  if (result.error == 0) text += foundText(channel.replacement.found);
  discard(number);
  failWithReason(transferError(result.status, false), std::move(text), result.error);
}

// Closes `handle` of channel `number`; a refusal discards the channel and is raised.
void closeHandle(int number, OsHandle handle) {
  const OsResult result = os().close(handle);
  if (result.ok()) return;
  TextChannel& channel = *tableEntry(number);
  const ErrorCode code = transferError(result.status, channel.charDevice);
  std::string text = "cannot close " + channelName(channel);
  discard(number);
  failWithReason(code, std::move(text), result.error);
}

}  // namespace

void closeAll() {
  flushConsole();
  gInputChannel = 0;
  gOutputChannel = 0;
  for (int number = 1; number <= kMaxChannel; ++number) {
    if (!tableEntry(number)) continue;
    TextChannel& channel = *tableEntry(number);
    if (channel.mode == ChannelMode::Write && !channel.device) {
      flush(number);  // also cuts a file that received no byte at all
    }
    if (channel.replacing) putReplacementInPlace(number);
    if (channel.handle != kNoHandle) {
      const OsHandle handle = channel.handle;
      channel.handle = kNoHandle;
      closeHandle(number, handle);
    }
    if (channel.originalHandle != kNoHandle) {
      // The file that the replacement took the place of: nothing was written through it.
      static_cast<void>(os().close(channel.originalHandle));
      channel.originalHandle = kNoHandle;
    }
    discard(number);
  }
}

}  // namespace sg
