#include "services/files/channels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "services/errors/run_error.h"
#include "services/files/console.h"
#include "services/files/names.h"
#include "services/files/os.h"

namespace sg {

namespace {

constexpr std::size_t kBlockSize = kFileBlockSize;
constexpr int kMaxChannel = 255;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kEndOfData = 26;  // ends a file's data; never written to a device
constexpr OsHandle kNoHandle = -1;

// One open channel. Every channel has a line width of 255, which means that no line end
// is ever inserted; so the width and the column that it would need are not kept.
struct TextChannel {
  ChannelMode mode = ChannelMode::Read;
  OsHandle handle = kNoHandle;    // none for the named devices
  std::optional<DeviceId> device;  // a named device (KYBD: ...), or none for a path
  bool charDevice = false;        // the handle is a character device
  bool truncatePending = false;   // an existing file for writing that its first flush will cut
  bool dataRemains = false;       // a reading channel that has not met its end
  bool consoleOut = false;
  bool consoleIn = false;
  std::size_t bufferSize = kBlockSize;  // kBlockSize for a file, 1 for a character device
  std::size_t fill = 0;   // reading: bytes that the last block put into the buffer
  std::size_t index = 0;  // reading: the next byte; writing: the bytes waiting
  // A block, and room after it for an item laid out in place (itemRoom) and its line end;
  // only the first bufferSize bytes are ever flushed.
  std::array<unsigned char, kBlockSize + kMaxItemRoom + 2> buffer{};
  Text path;  // the full path, "C:\TEST.DAT"
  // For the failure's text: the name as the channel was opened with it ("TEST.inc"), and,
  // where it differs, as it was found on disk (" (found as test.inc)").
  std::string name;
  std::string foundAs;
  // The file that the handle is open on; the include file may be none of these.
  FileIdentity identity;

  TextChannel() = default;
  TextChannel(const TextChannel&) = delete;
  TextChannel& operator=(const TextChannel&) = delete;
  // A channel discarded after a failure gives its handle back without a word.
  ~TextChannel() {
    if (handle != kNoHandle) static_cast<void>(os().close(handle));
  }
};

// The channel table, by number (entry 0 unused), and the statement state: the channel of
// the current input and output statement, 0 for none (for output: the console).
std::array<std::unique_ptr<TextChannel>, kMaxChannel + 1> gChannels;
int gInputChannel = 0;
int gOutputChannel = 0;

bool validNumber(int number) { return number >= 1 && number <= kMaxChannel; }

// ---- The failure's text -------------------------------------------------------------------
//
// Every RunError of this file is noted in plain words just before it is raised (see
// noteFailure): what was being done, the file as its name was given and as it was found,
// and the system's own reason. These run only on the way to a failure.

[[noreturn, gnu::cold]] void fail(ErrorCode code, std::string text) {
  noteFailure(std::move(text));
  raiseError(code);
}

[[noreturn, gnu::cold]] void failWithReason(ErrorCode code, std::string text, int error) {
  fail(code, withReason(std::move(text), error));
}

// " (found as test.inc)", when the spelling on disk differs from the name as given (a "\"
// and a "/" count as the same); empty otherwise.
std::string foundAsText(std::string_view name, const HostPath& where) {
  if (!where.found) return std::string();
  std::string given(name);
  std::replace(given.begin(), given.end(), '\\', '/');
  return given == where.shown ? std::string() : " (found as " + where.shown + ")";
}

std::string channelName(const TextChannel& channel) { return channel.name + channel.foundAs; }

const char* purposeOf(ChannelMode mode) {
  return mode == ChannelMode::Read ? "for reading" : "for writing";
}

// The failures that the statements of every line check for are made out of line, so that
// the line's own path keeps its code as it is without them.
[[noreturn, gnu::cold, gnu::noinline]] void failNotOpen(int number) {
  fail(ErrorCode::BadFileNameOrNumber, "there is no open channel " + std::to_string(number));
}

TextChannel& openChannelNumbered(int number) {
  if (!validNumber(number) || !gChannels[number]) failNotOpen(number);
  return *gChannels[number];
}

// A reading or writing statement on a channel opened the other way.
[[noreturn, gnu::cold, gnu::noinline]] void failMode(const TextChannel& channel, ChannelMode needed) {
  fail(ErrorCode::BadFileMode, "cannot " + std::string(needed == ChannelMode::Read ? "read " : "write ") +
                                   channelName(channel) + ": it is open " + purposeOf(channel.mode));
}

void discard(int number) {
  gChannels[number].reset();
  if (gInputChannel == number) gInputChannel = 0;
  if (gOutputChannel == number) gOutputChannel = 0;
}

// ---- Opening ----------------------------------------------------------------------------

bool readableDevice(DeviceId device) { return device == DeviceId::Kybd; }

bool writableDevice(DeviceId device) {
  switch (device) {
    case DeviceId::Scrn:
    case DeviceId::Cons:
    case DeviceId::Lpt1:
    case DeviceId::Lpt2:
    case DeviceId::Lpt3:
      return true;
    default:
      return false;
  }
}

void openDevice(TextChannel& channel, std::string_view name, DeviceId device, ChannelMode mode) {
  const std::string opening = "cannot open " + std::string(name) + " " + purposeOf(mode) + ": ";
  // PIPE: fails in every direction; this platform has no serial ports.
  if (device == DeviceId::Pipe) fail(ErrorCode::DeviceUnavailable, opening + "the device PIPE: is not available");
  if (device == DeviceId::Com1 || device == DeviceId::Com2) {
    fail(ErrorCode::DeviceUnavailable, opening + "this system has no serial ports");
  }
  const bool fits = mode == ChannelMode::Read ? readableDevice(device) : writableDevice(device);
  if (!fits) {
    fail(ErrorCode::BadFileMode, opening + "the device " + std::string(name.substr(0, 5)) +
                                     (mode == ChannelMode::Read ? " cannot be read" : " cannot be written"));
  }
  channel.device = device;
  channel.bufferSize = 1;
}

// The RunError of the system's answer when a file is opened or created: `otherwise` for an
// answer without a code of its own. A read-only medium and a file in use by another
// program are "permission denied", as a write-protected disk and a shared file are.
ErrorCode openingError(OsStatus status, ErrorCode otherwise) {
  switch (status) {
    case OsStatus::PathNotFound:
      return ErrorCode::PathNotFound;
    case OsStatus::AccessDenied:
      return ErrorCode::PathFileAccessError;
    case OsStatus::WriteProtected:
    case OsStatus::InUse:
      return ErrorCode::PermissionDenied;
    case OsStatus::NoDevice:
      return ErrorCode::DeviceUnavailable;
    case OsStatus::NoMemory:
      return ErrorCode::OutOfMemory;
    case OsStatus::DeviceError:
      return ErrorCode::DeviceIoError;
    case OsStatus::NameTooLong:
      return ErrorCode::BadFileName;
    default:
      return otherwise;
  }
}

// Opening for reading: any other answer, among them a missing file and no free handle, is
// "file not found".
ErrorCode openReadError(OsStatus status) { return openingError(status, ErrorCode::FileNotFound); }

// The first opening for writing, and the look at what the name leads to before it: any
// other answer is "too many files" (a missing file is created instead).
ErrorCode openWriteError(OsStatus status) { return openingError(status, ErrorCode::TooManyFiles); }

// The creation, and the second opening for writing after it: "file not found" has a code
// of its own, and a path that is not found now was there a moment ago, so it is one of the
// other answers, "too many files".
ErrorCode createError(OsStatus status) {
  if (status == OsStatus::FileNotFound) return ErrorCode::FileNotFound;
  if (status == OsStatus::PathNotFound) return ErrorCode::TooManyFiles;
  return openingError(status, ErrorCode::TooManyFiles);
}

// What an opening is about, for its failure's text.
struct Opening {
  std::string_view name;  // as given: "TEST.inc"
  HostPath where;         // as found
  std::string text(std::string_view verb, std::string_view purpose) const {
    std::string result = std::string(verb) + " " + std::string(name) + foundAsText(name, where);
    if (!purpose.empty()) result += " " + std::string(purpose);
    return result;
  }
};

OsHandle openForReading(const Opening& opening) {
  OsHandle handle = kNoHandle;
  const OsResult result = os().openRead(opening.where.path, &handle);
  if (result.ok()) return handle;
  failWithReason(openReadError(result.status), opening.text("cannot open", "for reading"), result.error);
}

// An existing file is opened as it is, and cut only by the first flush; a missing one is
// created, closed and opened again, and `isNew` set: it holds no byte to cut.
OsHandle openForWriting(const Opening& opening, bool& isNew) {
  const std::string& path = opening.where.path;
  OsHandle handle = kNoHandle;
  isNew = false;
  const OsResult result = os().openWrite(path, &handle);
  if (result.ok()) return handle;
  if (result.status != OsStatus::FileNotFound) {
    failWithReason(openWriteError(result.status), opening.text("cannot open", "for writing"), result.error);
  }
  OsHandle created = kNoHandle;
  const OsResult creation = os().create(path, &created);
  if (!creation.ok()) {
    failWithReason(createError(creation.status), opening.text("cannot create", ""), creation.error);
  }
  static_cast<void>(os().close(created));
  const OsResult reopening = os().openWrite(path, &handle);
  if (!reopening.ok()) {
    failWithReason(createError(reopening.status), opening.text("cannot open", "for writing"),
                   reopening.error);
  }
  isNew = true;
  return handle;
}

// Refuses to open for writing a file that a channel has open: by its full path, or, when
// the system names a file for it, by what the path leads to after every link. A symbolic
// or hard link to the data file, or a data file that is a link to the include file, would
// otherwise cut the data file before a line of it is read. Character devices are left out:
// the null device may be read and written at once. The look is made before the file is
// opened, so nothing has changed when it refuses; the refusal is "file already open". A
// failed look is answered as the opening would answer it, and finding nothing means that
// no such file is open.
void refuseOpenFile(const Opening& opening, const Text& fullPath) {
  const auto refuse = [&](const TextChannel& channel) {
    fail(ErrorCode::FileAlreadyOpen, opening.text("cannot open", "for writing") +
                                         ": it is the same file as " + channelName(channel) +
                                         ", which is open " + purposeOf(channel.mode));
  };
  for (const auto& channel : gChannels) {
    if (channel && !channel->device && channel->path == fullPath) refuse(*channel);
  }
  FileIdentity identity;
  const OsResult result = os().identity(opening.where.path, &identity);
  if (result == OsStatus::FileNotFound) return;
  if (!result.ok()) {
    failWithReason(openWriteError(result.status), opening.text("cannot open", "for writing"), result.error);
  }
  for (const auto& channel : gChannels) {
    if (channel && channel->handle != kNoHandle && !channel->charDevice && channel->identity == identity) {
      refuse(*channel);
    }
  }
}

// After every opening of a path: a name that the system resolves to one of its character
// devices is handled one byte at a time, and its file is never cut.
void checkCharacterDevice(int number) {
  TextChannel& channel = *gChannels[number];
  DeviceInfo info;
  if (const OsResult result = os().deviceInformation(channel.handle, &info); !result.ok()) {
    std::string text = "cannot open " + channelName(channel) + " " + purposeOf(channel.mode) +
                       ": the system tells nothing about it";
    discard(number);
    failWithReason(ErrorCode::DeviceIoError, std::move(text), result.error);
  }
  channel.identity = info.identity;
  if (!info.charDevice) return;
  channel.charDevice = true;
  channel.consoleOut = info.consoleOut;
  channel.consoleIn = info.consoleIn;
  channel.bufferSize = 1;
  channel.truncatePending = false;
}

// The RunError of a refused read, write, cut or close: on a character device "device I/O
// error"; on a file "disk full" for a full medium, otherwise as an opening would answer,
// with "path/file access error" for any other refusal.
ErrorCode transferError(OsStatus status, bool charDevice) {
  if (charDevice) return ErrorCode::DeviceIoError;
  if (status == OsStatus::NoSpace) return ErrorCode::DiskFull;
  return openingError(status, ErrorCode::PathFileAccessError);
}

// ---- Reading ----------------------------------------------------------------------------

// The failures of a line read, out of its way as those above.
[[noreturn, gnu::cold, gnu::noinline]] void failPastEnd(const TextChannel& channel) {
  fail(ErrorCode::InputPastEndOfFile, "cannot read " + channelName(channel) + ": no line is left");
}

[[noreturn, gnu::cold, gnu::noinline]] void failRead(const TextChannel& channel, OsResult result) {
  failWithReason(transferError(result.status, channel.charDevice), "cannot read " + channelName(channel),
                 result.error);
}

// Reads the next block; false at the end of the data. A refused read is "path/file access
// error" on a file and "device I/O error" on a device.
bool readBlock(TextChannel& channel) {
  if (channel.device) {  // KYBD: is never read for real
    channel.dataRemains = false;
    return false;
  }
  std::size_t delivered = 0;
  if (const OsResult result = os().read(channel.handle, channel.buffer.data(), channel.bufferSize, &delivered);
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

// How many bytes from `index` on go into a line unchanged (everything but CR, LF, NUL and,
// on a file, byte 26), within the current block.
// The bytes that stop such a run: on a file, and on a character device (where 26 is an
// ordinary character). One look-up per byte.
using StopBytes = std::array<bool, 256>;
constexpr StopBytes makeStopBytes(bool endOfData) {
  StopBytes stops{};
  stops[kCarriageReturn] = stops[kLineFeed] = stops[0] = true;
  stops[kEndOfData] = endOfData;
  return stops;
}
constexpr StopBytes kFileStops = makeStopBytes(true);
constexpr StopBytes kDeviceStops = makeStopBytes(false);

std::size_t ordinaryRun(const TextChannel& channel) {
  if (!channel.dataRemains) return 0;
  const StopBytes& stops = channel.charDevice ? kDeviceStops : kFileStops;
  std::size_t at = channel.index;
  // Eight bytes at a time while none of them is below 32, as every stop byte is: for bytes
  // b, (b - 0x20) & ~b has its high bit set in some byte exactly when some b is below 0x20
  // (the lowest such byte borrows; without one, a high bit after the subtraction means
  // b >= 0x80, which ~b clears). The word that holds one is then looked at byte by byte,
  // from the first byte below 32 on: the lowest marked byte is that one (only bytes above a
  // borrowing one can be marked falsely), and none before it is a stop byte.
  // The subtraction alone is tried first: without a high bit after it the word has no byte
  // below 32 (the lowest such byte would get one), and text seldom has the bytes of 0xA0
  // or more that also leave one; for a word with a high bit the full test decides.
  constexpr std::uint64_t kEachByte = 0x0101010101010101u;
  while (at + sizeof(std::uint64_t) <= channel.fill) {
    std::uint64_t word;
    std::memcpy(&word, channel.buffer.data() + at, sizeof word);
    const std::uint64_t shifted = word - kEachByte * 0x20;
    if ((shifted & kEachByte * 0x80) == 0) {
      at += sizeof word;
      continue;
    }
    const std::uint64_t below32 = shifted & ~word & kEachByte * 0x80;
    if (below32 != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        at += static_cast<std::size_t>(std::countr_zero(below32)) / 8;
      }
      break;
    }
    at += sizeof word;
  }
  while (at < channel.fill && !stops[channel.buffer[at]]) ++at;
  return at - channel.index;
}

[[noreturn, gnu::cold, gnu::noinline]] void failLineTooLong(const TextChannel& channel) {
  fail(ErrorCode::IllegalFunctionCall, "cannot read " + channelName(channel) + ": a line is longer than " +
                                           std::to_string(kMaxTextLength - 1) + " characters");
}

// A line holds at most 32766 characters.
void appendToLine(const TextChannel& channel, Text& line, const unsigned char* bytes, std::size_t count) {
  if (line.size() + count >= static_cast<std::size_t>(kMaxTextLength)) failLineTooLong(channel);
  line.append(reinterpret_cast<const char*>(bytes), count);
}

// ---- Writing ----------------------------------------------------------------------------

// A write that failed or stored too little leaves the channel discarded, keeping what it
// stored, and then the run stops: a write that stored too little is "disk full" on a file
// and "device I/O error" on a character device; a refused one is as transferError says.
[[noreturn]] void raiseWriteFailure(int number, std::string text, OsResult result) {
  const bool charDevice = gChannels[number]->charDevice;
  discard(number);
  const ErrorCode code = result.ok() ? (charDevice ? ErrorCode::DeviceIoError : ErrorCode::DiskFull)
                                     : transferError(result.status, charDevice);
  failWithReason(code, std::move(text), result.error);
}

void flush(int number) {
  TextChannel& channel = *gChannels[number];
  if (channel.truncatePending) {
    // Still at the start of the file: this cuts off its old contents.
    channel.truncatePending = false;
    if (const OsResult result = os().truncateHere(channel.handle); !result.ok()) {
      raiseWriteFailure(number, "cannot cut off the old contents of " + channelName(channel), result);
    }
  }
  if (channel.index == 0) return;
  std::size_t stored = 0;
  const OsResult result = os().write(channel.handle, channel.buffer.data(), channel.index, &stored);
  if (!result.ok()) raiseWriteFailure(number, "cannot write " + channelName(channel), result);
  // The console may report one byte less than it took.
  const std::size_t complete = channel.consoleOut ? channel.index - 1 : channel.index;
  if (stored < complete) {
    raiseWriteFailure(number,
                      "cannot write " + channelName(channel) + ": only " + std::to_string(stored) + " of " +
                          std::to_string(channel.index) + " bytes could be stored",
                      OsStatus::Ok);
  }
  channel.index = 0;
}

void writeToDevice(const TextChannel& channel, std::string_view bytes) {
  if (channel.device == DeviceId::Scrn || channel.device == DeviceId::Cons) consoleBytes(bytes);
  // The printers take everything and print nothing.
}

// Stores the bytes in the channel's buffer, flushing a full buffer before the next byte.
void writeToChannel(int number, std::string_view bytes) {
  TextChannel& channel = *gChannels[number];
  // The common case: a file's buffer with room for all of the bytes.
  if (bytes.size() <= channel.bufferSize - channel.index && !channel.device &&
      !channel.charDevice) {
    std::memcpy(channel.buffer.data() + channel.index, bytes.data(), bytes.size());
    channel.index += bytes.size();
    return;
  }
  if (channel.device) {
    writeToDevice(channel, bytes);
    return;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  if (channel.charDevice) {
    for (; left > 0; ++data, --left) {
      if (*data == kEndOfData) continue;
      if (channel.index == channel.bufferSize) flush(number);
      channel.buffer[channel.index++] = *data;
    }
    return;
  }
  while (left > 0) {
    if (channel.index == channel.bufferSize) flush(number);
    const std::size_t count = std::min(left, channel.bufferSize - channel.index);
    std::memcpy(channel.buffer.data() + channel.index, data, count);
    channel.index += count;
    data += count;
    left -= count;
  }
}

}  // namespace

void openChannel(std::string_view name, int number, ChannelMode mode) {
  if (name.empty()) fail(ErrorCode::BadFileNameOrNumber, "cannot open a file without a name");
  const std::optional<DeviceId> device = deviceNamed(name);
  const bool knownMode = mode == ChannelMode::Read || mode == ChannelMode::Write;
  FileName file;
  if (!device) file = parseFileName(name, knownMode ? purposeOf(mode) : "");
  const std::string opening = "cannot open " + std::string(name);
  if (!validNumber(number)) {
    fail(ErrorCode::BadFileNameOrNumber, opening + ": there is no channel " + std::to_string(number) +
                                             " (channels are 1 to " + std::to_string(kMaxChannel) + ")");
  }
  if (gChannels[number]) {
    fail(ErrorCode::FileAlreadyOpen, opening + ": channel " + std::to_string(number) + " is open already");
  }
  if (!knownMode) fail(ErrorCode::BadFileMode, opening + ": a channel is opened for reading or for writing");

  std::unique_ptr<TextChannel> channel;
  try {
    channel = std::make_unique<TextChannel>();
  } catch (const std::bad_alloc&) {
    fail(ErrorCode::OutOfMemory, opening + ": no memory is left for its channel");
  }
  channel->mode = mode;
  channel->dataRemains = mode == ChannelMode::Read;
  channel->name = name;
  if (device) {
    openDevice(*channel, name, *device, mode);
    gChannels[number] = std::move(channel);
    return;
  }
  Opening where{name, findOnDisk(file)};
  if (mode == ChannelMode::Read) {
    channel->handle = openForReading(where);
  } else {
    refuseOpenFile(where, file.fullPath);
    // A file that the opening created is empty: cutting it would change nothing, and on
    // some file systems a cut makes the close wait for the file's whole writeback.
    bool isNew = false;
    channel->handle = openForWriting(where, isNew);
    channel->truncatePending = !isNew;
  }
  // The file is there now, whether it was before or not.
  where.where.found = true;
  channel->foundAs = foundAsText(name, where.where);
  channel->path = std::move(file.fullPath);
  gChannels[number] = std::move(channel);
  checkCharacterDevice(number);
}

namespace {

// Whether readCharacter would give a character from the block in hand, which putBack would
// then return: a byte is waiting, and it is no end of a file's data.
bool characterWaiting(const TextChannel& channel) {
  return channel.dataRemains && channel.index < channel.fill &&
         (channel.buffer[channel.index] != kEndOfData || channel.charDevice);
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

namespace {

// The line that lies whole in the block from the next byte on, ended by CR LF: what
// readLine would copy out, handed out where it lies, the channel past its line end; false,
// nothing taken, when there is none. A run of one or more bytes means a character is
// waiting (see characterWaiting). A block can hold a line longer than a line may be: that
// one is left to readLine, which stops the run as appendToLine does.
[[gnu::always_inline]] inline bool takeLineInBlock(TextChannel& channel, std::string_view& view) {
  const std::size_t run = ordinaryRun(channel);
  const std::size_t end = channel.index + run;
  if (run == 0 || run >= static_cast<std::size_t>(kMaxTextLength) || end + 1 >= channel.fill ||
      channel.buffer[end] != kCarriageReturn || channel.buffer[end + 1] != kLineFeed) {
    return false;
  }
  view = {reinterpret_cast<const char*>(channel.buffer.data() + channel.index), run};
  channel.index = end + 2;
  return true;
}

}  // namespace

std::string_view readLineView(Text& line) {
  const int number = gInputChannel;
  if (validNumber(number) && gChannels[number]) {
    if (std::string_view view; takeLineInBlock(*gChannels[number], view)) {
      gInputChannel = 0;
      return view;
    }
  }
  readLine(line);
  return line;
}

bool takeWholeLine(int number, std::string_view& view) {
  if (!validNumber(number) || !gChannels[number]) return false;
  TextChannel& channel = *gChannels[number];
  if (channel.mode != ChannelMode::Read || !takeLineInBlock(channel, view)) return false;
  gInputChannel = 0;  // selected, and the statement ended by the line read
  return true;
}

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

void writeLastItemBytes(std::string_view bytes) {
  const int number = gOutputChannel;
  if (number != 0) {
    TextChannel& channel = *gChannels[number];
    if (bytes.size() + 2 <= channel.bufferSize - channel.index && !channel.device &&
        !channel.charDevice) {
      unsigned char* const out = channel.buffer.data() + channel.index;
      std::memcpy(out, bytes.data(), bytes.size());
      std::memcpy(out + bytes.size(), "\r\n", 2);
      channel.index += bytes.size() + 2;
      gOutputChannel = 0;
      return;
    }
  }
  writeItemBytes(bytes);
  endStatement();
}

char* itemRoom(std::size_t count) {
  const int number = gOutputChannel;
  if (number == 0 || count > kMaxItemRoom) return nullptr;
  TextChannel& channel = *gChannels[number];
  if (channel.device || channel.charDevice) return nullptr;
  return reinterpret_cast<char*>(channel.buffer.data() + channel.index);
}

namespace {

// The end of endItemInPlace for a line that fills the block, out of line so that the usual
// line's end saves no registers. As writeToChannel would: the full block goes out before
// the byte after it, and the rest (at most kMaxItemRoom + 2 bytes, so never a second full
// block and more) moves to the buffer's start. A failed flush discards the channel as it
// would there.
[[gnu::noinline]] void flushBlockInPlace(int number, std::size_t waiting) {
  TextChannel& channel = *gChannels[number];
  channel.index = kBlockSize;
  flush(number);
  std::memmove(channel.buffer.data(), channel.buffer.data() + kBlockSize, waiting - kBlockSize);
  channel.index = waiting - kBlockSize;
}

}  // namespace

void endItemInPlace(std::size_t count) {
  const int number = gOutputChannel;
  TextChannel& channel = *gChannels[number];
  unsigned char* const end = channel.buffer.data() + channel.index + count;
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
  if (gChannels[number]->charDevice) flush(number);
}

void closeAll() {
  gInputChannel = 0;
  gOutputChannel = 0;
  for (int number = 1; number <= kMaxChannel; ++number) {
    if (!gChannels[number]) continue;
    TextChannel& channel = *gChannels[number];
    if (channel.mode == ChannelMode::Write && !channel.device && !channel.charDevice) {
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
