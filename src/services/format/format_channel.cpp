// The template statement on the selected output channel. Kept apart from the layout so that
// the layout links and runs on its own, into a caller's buffer.
#include "services/files/channels.h"
#include "services/format/format_template.h"

namespace sg {

namespace {

void writeToChannel(void*, std::string_view bytes) { writeItemBytes(bytes); }

void endChannelLine(void*) { endStatement(); }

// A whole line laid out in the file's buffer, right after its waiting bytes, where the
// channel has room there (not on the console or a device).
bool layInChannel(void*, std::size_t room, LayLine lay, const void* context) {
  char* const out = itemRoom(room);
  if (out == nullptr) return false;
  const std::size_t length = lay(context, out);
  if (length == 0) return false;
  endItemInPlace(length);
  return true;
}

constexpr OutputSink kChannelSink{&writeToChannel, &endChannelLine, nullptr, &layInChannel};

}  // namespace

void beginTemplate(FormatTemplate& statement, std::string_view pattern) {
  beginTemplate(statement, pattern, kChannelSink);
}

void beginTemplateAgain(FormatTemplate& statement) { beginTemplateAgain(statement, kChannelSink); }

}  // namespace sg
