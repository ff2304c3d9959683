// The channel table and what its stages share: the record of one open channel, the table
// by number, the statement state, and the failures that more than one stage raises. Private
// to the channels (channel_*.cpp); everyone else goes through channels.h.
//
// The stages: opening (channel_open.cpp), reading lines (channel_read.cpp), writing
// (channel_write.cpp) and closing (channel_close.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/errors/run_error.h"
#include "services/files/channels.h"
#include "services/files/devices.h"
#include "services/files/os.h"
#include "services/text/text.h"

namespace sg::channels {

constexpr std::size_t kBlockSize = kFileBlockSize;
constexpr int kMaxChannel = 255;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kEndOfData = 26;  // ends a file's data; never written to a device
constexpr OsHandle kNoHandle = -1;
// How far on in a writing channel's buffer its waiting bytes may begin: eight blocks, so
// that the lines laid out in place move to the buffer's start about once in eight blocks.
constexpr std::size_t kMostWaitingStart = 8 * kBlockSize;

// One open channel. Every channel has a line width of 255, which means that no line end
// is ever inserted; so the width and the column that it would need are not kept.
struct TextChannel {
  ChannelMode mode = ChannelMode::Read;
  OsHandle handle = kNoHandle;     // none for the named devices
  const Device* device = nullptr;  // a named device (KYBD: ...), or none for a path
  bool charDevice = false;         // the handle is a character device
  // Neither a named device nor a character device: a file on a disk, read and written in
  // blocks. Kept beside the two, so that the writing statements test one flag per item.
  bool blockFile = true;
  bool truncatePending = false;  // an existing file for writing that its first flush will cut
  bool regularFile = false;      // a plain file on a disk: its reads never wait for a writer
  std::uint64_t fileSize = 0;    // a plain file's length when it was opened
  bool dataRemains = false;      // a reading channel that has not met its end
  bool consoleOut = false;
  std::size_t bufferSize = kBlockSize;  // kBlockSize, but 1 for a character device read
  std::size_t fill = 0;                 // reading: bytes that the last block put into the buffer
  std::size_t index = 0;                // reading: the next byte; writing: the bytes waiting
  // Writing: where the waiting bytes begin in the buffer. A flush that leaves bytes of the
  // block after it waiting leaves them where they are (they were laid out in place), up to
  // kMostWaitingStart; otherwise 0.
  std::size_t start = 0;
  // A block, and room after it for an item laid out in place (itemRoom) and its line end,
  // or for lines laid out in place (linesRoom), at most kMostWaitingStart bytes on; only
  // the first bufferSize bytes of the waiting ones are ever flushed. Not zero-filled when
  // the channel is made (that was most of a short run's instructions): only bytes that a
  // request filled, or a statement wrote, are ever read.
  std::array<unsigned char, kMostWaitingStart + kBlockSize + std::max(kMaxItemRoom + 2, kLinesRoom)>
      buffer;
  Text path;  // the full path, "C:\TEST.DAT"
  // For the failure's text: the name as the channel was opened with it ("TEST.inc"), and,
  // where it differs, as it was found on disk (" (found as test.inc)").
  std::string name;
  std::string foundAs;
  // The file as found on disk, as the user would write it ("examples/caffeine.dat"); the
  // name as given for a device.
  std::string shown;
  // The file that the handle is open on; the include file may be none of these. With
  // `layered`, `modified` and the file's size, a file on an overlay is also known by its
  // number alone (see sameFile in channel_open.cpp).
  FileIdentity identity;
  bool layered = false;
  std::int64_t modified = 0;
  // A file written through a replacement (os.h): `handle` is the new file's, and the file
  // it replaces stays open on `originalHandle` until the replacement is put in place, when
  // the channel is closed or discarded. The include file is so never seen half written.
  bool replacing = false;
  Replacement replacement;
  OsHandle originalHandle = kNoHandle;

  unsigned char* waiting() { return buffer.data() + start; }

  TextChannel() = default;
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;
  // A channel discarded after a failure puts its replacement in place (so that the file
  // holds what was written, as a file written in place would) and gives its handles back,
  // without a word.
  ~TextChannel() {
    if (replacing) static_cast<void>(os().putInPlace(replacement));
    if (handle != kNoHandle) static_cast<void>(os().close(handle));
    if (originalHandle != kNoHandle) static_cast<void>(os().close(originalHandle));
  }
};

// The channel table, by number (entry 0 unused), and the statement state: the channel of
// the current input and output statement, 0 for none (for output: the console). Only one
// thread makes statements on the channels.
extern std::array<std::unique_ptr<TextChannel>, kMaxChannel + 1> gChannels;
extern constinit int gInputChannel;
extern constinit int gOutputChannel;

// The files that the run has opened for reading, by the name they were opened with: no
// channel of the run writes one of them, though it was closed before (a program that reads
// its input, closes it and then writes its output would otherwise replace its input with
// its output when a name of it leads there by then). Forgotten when a run starts
// (initConsole).
struct FileRead {
  FileIdentity identity;
  std::string name;
};
extern std::vector<FileRead> gFilesRead;

inline bool validNumber(int number) { return number >= 1 && number <= kMaxChannel; }

// The table's entry for channel `number` (empty when none is open under it), which the
// caller has checked with validNumber.
inline std::unique_ptr<TextChannel>& tableEntry(int number) {
  return gChannels[static_cast<std::size_t>(number)];
}

[[noreturn, gnu::cold, gnu::noinline]] void failNotOpen(int number);

// The open channel `number`; RunError 52 for a number that no channel is open under.
inline TextChannel& openChannelNumbered(int number) {
  if (!validNumber(number) || !tableEntry(number)) failNotOpen(number);
  return *tableEntry(number);
}

// Removes channel `number` from the table, closing its handle without a word, and from the
// statement state. A replacement is put in place first, sparing the files open on the
// other channels.
void discard(int number);

// Notes in `channel`'s replacement the files that the other channels have open, whose
// names it must never take (see putInPlace in os.h).
void spareOpenFiles(TextChannel& channel);

// ---- The failure's text ---------------------------------------------------------------------
//
// Every RunError of the channels carries its reason in plain words: what was being done, the file as its name was given and as it was found,
// and the system's own reason. These run only on the way to a failure.

[[noreturn, gnu::cold]] void fail(ErrorCode code, std::string text);
[[noreturn, gnu::cold]] void failWithReason(ErrorCode code, std::string text, int error);

// The name as opened, and as found where that differs: "TEST.inc (found as test.inc)".
std::string channelName(const TextChannel& channel);
const char* purposeOf(ChannelMode mode);

// A reading or writing statement on a channel opened the other way: RunError 54. Out of
// line, as every failure that the statements of each line check for, so that the line's
// own path keeps its code as it is without them.
[[noreturn, gnu::cold, gnu::noinline]] void failMode(const TextChannel& channel,
                                                     ChannelMode needed);

// The RunError of a system's answer when a file is opened or created: `otherwise` for an
// answer without a code of its own.
ErrorCode openingError(OsStatus status, ErrorCode otherwise);

// The RunError of a refused read, write, cut or close.
ErrorCode transferError(OsStatus status, bool charDevice);

// Writes out the waiting bytes of writing channel `number` (and makes a pending cut).
void flush(int number);

}  // namespace sg::channels
