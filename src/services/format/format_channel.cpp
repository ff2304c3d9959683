// The template statement on the selected output channel. Kept apart from the layout so that
// the layout links and runs on its own, into a caller's buffer.
#include "services/files/channels.h"
#include "services/format/format_template.h"

namespace sg {

namespace {

void writeToChannel(void*, std::string_view bytes) { writeItemBytes(bytes); }

void endChannelLine(void*) { endStatement(); }

void writeLastToChannel(void*, std::string_view bytes) { writeLastItemBytes(bytes); }

char* channelRoom(void*, std::size_t count) { return itemRoom(count); }

void endChannelInPlace(void*, std::size_t count) { endItemInPlace(count); }

constexpr OutputSink kChannelSink{&writeToChannel, &endChannelLine,    nullptr,
                                  &writeLastToChannel, &channelRoom, &endChannelInPlace};

}  // namespace

void beginTemplate(FormatTemplate& statement, std::string_view pattern) {
  beginTemplate(statement, pattern, kChannelSink);
}

void beginTemplateAgain(FormatTemplate& statement) { beginTemplateAgain(statement, kChannelSink); }

}  // namespace sg
