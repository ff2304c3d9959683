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

// A file for writing under the full path of a channel open already is refused before it
// is opened ("file already open"); every other way to the same file is found by what the
// new handle is open on (refuseOpenFile).
void refuseSamePath(const Opening& opening, const Text& fullPath) {
  for (const auto& channel : gChannels) {
    if (channel && !channel->device && channel->path == fullPath) {
      fail(ErrorCode::FileAlreadyOpen, opening.text("cannot open", "for writing") +
                                           ": it is the same file as " + channelName(*channel) +
                                           ", which is open " + purposeOf(channel->mode));
    }
  }
}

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

// Whether the file that `info` tells of is the file that `channel` has open. Two handles
// on one file have one identity, whatever names or links they were opened by. An overlay
// mount shows a file of the file system below it under a device of its own, with the same
// file number: a file of an overlay and a file with its number, size and time of change
// are taken to be the same, which they are unless two files on two file systems agree in
// all three.
bool sameFile(const DeviceInfo& info, const TextChannel& channel) {
  if (channel.handle == kNoHandle || channel.charDevice) return false;
  if (info.identity == channel.identity) return true;
  return (info.layeredMount || channel.layered) && info.regularFile && channel.regularFile &&
         info.identity.file == channel.identity.file && info.size == channel.fileSize &&
         info.modified == channel.modified;
}

// Refuses to write a file that another channel has open: a symbolic or hard link to the
// data file, a data file that is a link to the include file, or another path to it, would
// otherwise be cut or overwritten before a line of it is read. What is compared is the file
// that the new handle is open on, after it was opened (and before a byte of it is cut or
// written): a name that is renamed or linked anew between a look at it and the opening
// cannot slip another file in. The null device may be read and written at once. The
// refusal is "file already open", and the handle is given back.
void refuseOpenFile(int number, const DeviceInfo& info) {
  if (info.charDevice) return;
  for (int other = 1; other <= kMaxChannel; ++other) {
    if (other == number || !tableEntry(other) || !sameFile(info, *tableEntry(other))) continue;
    const TextChannel& channel = *tableEntry(number);
    std::string text = "cannot open " + channelName(channel) +
                       " for writing: it is the same file as " + channelName(*tableEntry(other)) +
                       ", which is open " + purposeOf(tableEntry(other)->mode);
    discard(number);
    fail(ErrorCode::FileAlreadyOpen, std::move(text));
  }
  for (const FileRead& read : gFilesRead) {
    if (read.identity != info.identity) continue;
    std::string text = "cannot open " + channelName(*tableEntry(number)) +
                       " for writing: it is the same file as " + read.name +
                       ", which was read before";
    discard(number);
    fail(ErrorCode::FileAlreadyOpen, std::move(text));
  }
}

// Remembers the file that reading channel `number` has open among the files read.
void rememberFileRead(const TextChannel& channel) {
  for (const FileRead& read : gFilesRead) {
    if (read.identity == channel.identity) return;
  }
  gFilesRead.push_back({channel.identity, channelName(channel)});
}

// A plain file with one name is written through a replacement (os.h), which takes its
// place when the channel is closed: until then the file stays whole as it was, and no run
// that is stopped halfway leaves a part of it. A file with more than one name (the others
// would keep the old contents), and one that the system will not replace, is written in
// place, and its old contents are cut by the first flush; its lock is taken first, so that
// two runs that write it in place (through two of its names) write it one after the other.
void replaceWhenClosed(TextChannel& channel, const DeviceInfo& info, bool isNew) {
  // A file that the opening created, and that is still empty, has nothing to cut.
  channel.truncatePending = !isNew || info.size != 0;
  if (!info.regularFile) return;
  Replacement replacement;
  if (info.links != 1 || !os().createReplacement(channel.handle, &replacement).ok()) {
    static_cast<void>(os().lock(channel.handle));
    return;
  }
  channel.originalHandle = channel.handle;
  channel.handle = replacement.handle;
  channel.replacement = std::move(replacement);
  channel.replacing = true;
  channel.truncatePending = false;
}

// After every opening of a path: what the handle is open on. A name that the system
// resolves to one of its character devices is never cut; a terminal gets each line as it
// is ended, any other device the file's blocks. A file opened for writing is checked
// against the channels open (refuseOpenFile) and then given its replacement.
void checkOpenedFile(int number, bool isNew) {
  TextChannel& channel = *tableEntry(number);
  DeviceInfo info;
  if (const OsResult result = os().deviceInformation(channel.handle, &info); !result.ok()) {
    std::string text = "cannot open " + channelName(channel) + " " + purposeOf(channel.mode) +
                       ": the system tells nothing about it";
    discard(number);
    failWithReason(ErrorCode::DeviceIoError, std::move(text), result.error);
  }
  if (channel.mode == ChannelMode::Write) refuseOpenFile(number, info);
  channel.identity = info.identity;
  if (channel.mode == ChannelMode::Read && !info.charDevice) rememberFileRead(channel);
  channel.regularFile = info.regularFile;
  channel.fileSize = info.size;
  channel.layered = info.layeredMount;
  channel.modified = info.modified;
  if (info.charDevice) {
    channel.charDevice = true;
    channel.consoleOut = info.consoleOut;
    if (channel.mode == ChannelMode::Read) {
      // Read one byte at a time: a device delivers what it has, and then waits.
      channel.blockFile = false;
      channel.bufferSize = 1;
    } else {
      // Written in blocks, as a file; a terminal shows each line as it ends.
      channel.blockFile = !info.consoleOut;
    }
    return;
  }
  if (channel.mode == ChannelMode::Write) replaceWhenClosed(channel, info, isNew);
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
  if (tableEntry(number)) {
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
    tableEntry(number) = std::move(channel);
    return;
  }
  Opening where{name, hostPath ? HostPath{*hostPath, *hostPath, false} : findOnDisk(file)};
  // A file that the opening created is empty: cutting it would change nothing, and on
  // some file systems a cut makes the close wait for the file's whole writeback.
  bool isNew = false;
  if (mode == ChannelMode::Read) {
    channel->handle = openForReading(where);
  } else {
    refuseSamePath(where, file.fullPath);
    channel->handle = openForWriting(where, isNew);
  }
  // The file is there now, whether it was before or not.
  where.where.found = true;
  channel->foundAs = foundAsText(name, where.where);
  channel->shown = where.where.shown;
  channel->path = std::move(file.fullPath);
  tableEntry(number) = std::move(channel);
  checkOpenedFile(number, isNew);
}

}  // namespace

void openChannel(std::string_view name, int number, ChannelMode mode) {
  openNamed(name, number, mode, nullptr);
}

void openChannelAtPath(const std::string& path, int number, ChannelMode mode,
                       std::string_view shownAs) {
  openNamed(shownAs.empty() ? std::string_view(path) : shownAs, number, mode, &path);
}

}  // namespace sg
