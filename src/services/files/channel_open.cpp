// Opening a channel: the name's device or file, the system's answers, and the look at what
// a file for writing leads to.
#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "services/files/channel_table.h"
#include "services/files/names.h"

namespace sg {

using namespace channels;

namespace {

// " (found as test.inc)", when the spelling on disk differs from the name as given (a "\"
// and a "/" count as the same); empty otherwise.
std::string foundAsText(std::string_view name, const HostPath& where) {
  if (!where.found) return std::string();
  std::string given(name);
  std::replace(given.begin(), given.end(), '\\', '/');
  return given == where.shown ? std::string() : " (found as " + where.shown + ")";
}

// A device opens as its row of the device table (devices.h) says for the direction asked.
void openDevice(TextChannel& channel, std::string_view name, const Device& device,
                ChannelMode mode) {
  const std::string opening = "cannot open " + std::string(name) + " " + purposeOf(mode) + ": ";
  const DeviceOpening asked = mode == ChannelMode::Read ? device.reading : device.writing;
  if (asked == DeviceOpening::Unavailable)
    fail(ErrorCode::DeviceUnavailable, opening + std::string(device.unavailable));
  if (asked == DeviceOpening::WrongMode) {
    fail(ErrorCode::BadFileMode,
         opening + "the device " + std::string(name.substr(0, 5)) +
             (mode == ChannelMode::Read ? " cannot be read" : " cannot be written"));
  }
  channel.device = &device;
  channel.blockFile = false;
  channel.bufferSize = 1;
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
  failWithReason(openReadError(result.status), opening.text("cannot open", "for reading"),
                 result.error);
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
    failWithReason(openWriteError(result.status), opening.text("cannot open", "for writing"),
                   result.error);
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
    failWithReason(openWriteError(result.status), opening.text("cannot open", "for writing"),
                   result.error);
  }
  for (const auto& channel : gChannels) {
    if (channel && channel->handle != kNoHandle && !channel->charDevice &&
        channel->identity == identity) {
      refuse(*channel);
    }
  }
}

// After every opening of a path: a name that the system resolves to one of its character
// devices is handled one byte at a time, and its file is never cut.
void checkCharacterDevice(int number) {
  TextChannel& channel = *slot(number);
  DeviceInfo info;
  if (const OsResult result = os().deviceInformation(channel.handle, &info); !result.ok()) {
    std::string text = "cannot open " + channelName(channel) + " " + purposeOf(channel.mode) +
                       ": the system tells nothing about it";
    discard(number);
    failWithReason(ErrorCode::DeviceIoError, std::move(text), result.error);
  }
  channel.identity = info.identity;
  channel.regularFile = info.regularFile;
  channel.fileSize = info.size;
  if (!info.charDevice) return;
  channel.charDevice = true;
  channel.blockFile = false;
  channel.consoleOut = info.consoleOut;
  channel.bufferSize = 1;
  channel.truncatePending = false;
}

}  // namespace

namespace {

// openChannel, or with `hostPath` openChannelAtPath: the name is then that path, which
// reaches no device and is not shaped.
void openNamed(std::string_view name, int number, ChannelMode mode, const std::string* hostPath) {
  if (name.empty()) fail(ErrorCode::BadFileNameOrNumber, "cannot open a file without a name");
  const Device* const device = hostPath ? nullptr : deviceNamed(name);
  const bool knownMode = mode == ChannelMode::Read || mode == ChannelMode::Write;
  FileName file;
  if (hostPath) {
    file.fullPath = *hostPath;
  } else if (!device) {
    file = parseFileName(name, knownMode ? purposeOf(mode) : "");
  }
  const std::string opening = "cannot open " + std::string(name);
  if (!validNumber(number)) {
    fail(ErrorCode::BadFileNameOrNumber, opening + ": there is no channel " +
                                             std::to_string(number) + " (channels are 1 to " +
                                             std::to_string(kMaxChannel) + ")");
  }
  if (slot(number)) {
    fail(ErrorCode::FileAlreadyOpen,
         opening + ": channel " + std::to_string(number) + " is open already");
  }
  if (!knownMode)
    fail(ErrorCode::BadFileMode, opening + ": a channel is opened for reading or for writing");

  std::unique_ptr<TextChannel> channel;
  try {
    channel = std::make_unique_for_overwrite<TextChannel>();
  } catch (const std::bad_alloc&) {
    fail(ErrorCode::OutOfMemory, opening + ": no memory is left for its channel");
  }
  channel->mode = mode;
  channel->dataRemains = mode == ChannelMode::Read;
  channel->name = name;
  channel->shown = name;
  if (device) {
    openDevice(*channel, name, *device, mode);
    slot(number) = std::move(channel);
    return;
  }
  Opening where{name, hostPath ? HostPath{*hostPath, *hostPath, false} : findOnDisk(file)};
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
  channel->shown = where.where.shown;
  channel->path = std::move(file.fullPath);
  slot(number) = std::move(channel);
  checkCharacterDevice(number);
}

}  // namespace

void openChannel(std::string_view name, int number, ChannelMode mode) {
  openNamed(name, number, mode, nullptr);
}

void openChannelAtPath(const std::string& path, int number, ChannelMode mode) {
  openNamed(path, number, mode, &path);
}

}  // namespace sg
