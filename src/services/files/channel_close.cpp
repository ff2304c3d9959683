// Closing: every channel, writing out what waits.
#include "services/files/channel_table.h"

namespace sg {

using namespace channels;

void closeAll() {
  flushConsole();
  gInputChannel = 0;
  gOutputChannel = 0;
  for (int number = 1; number <= kMaxChannel; ++number) {
    if (!slot(number)) continue;
    TextChannel& channel = *slot(number);
    if (channel.mode == ChannelMode::Write && channel.blockFile) {
      flush(number);  // also cuts a file that received no byte at all
    }
    if (channel.handle != kNoHandle) {
      const OsHandle handle = channel.handle;
      channel.handle = kNoHandle;
      const OsResult result = os().close(handle);
      if (!result.ok()) {
        const ErrorCode code = transferError(result.status, channel.charDevice);
        std::string text = "cannot close " + channelName(channel);
        discard(number);
        failWithReason(code, std::move(text), result.error);
      }
    }
    discard(number);
  }
}

}  // namespace sg
