#include "services/files/channel_table.h"

#include <string>

namespace sg {

std::string channelFileOnDisk(int number) {
  if (!channels::validNumber(number) || !channels::tableEntry(number)) return {};
  return channels::tableEntry(number)->shown;
}

}  // namespace sg

namespace sg::channels {

std::array<std::unique_ptr<TextChannel>, kMaxChannel + 1> gChannels;
constinit int gInputChannel = 0;
constinit int gOutputChannel = 0;
std::vector<FileRead> gFilesRead;

void fail(ErrorCode code, std::string text) { raiseError(code, std::move(text)); }

void failWithReason(ErrorCode code, std::string text, int error) {
  fail(code, withReason(std::move(text), error));
}

std::string channelName(const TextChannel& channel) { return channel.name + channel.foundAs; }

const char* purposeOf(ChannelMode mode) {
  return mode == ChannelMode::Read ? "for reading" : "for writing";
}

void failNotOpen(int number) {
  fail(ErrorCode::BadFileNameOrNumber, "there is no open channel " + std::to_string(number));
}

void failMode(const TextChannel& channel, ChannelMode needed) {
  fail(ErrorCode::BadFileMode,
       "cannot " + std::string(needed == ChannelMode::Read ? "read " : "write ") +
           channelName(channel) + ": it is open " + purposeOf(channel.mode));
}

void spareOpenFiles(TextChannel& channel) {
  channel.replacement.spare.clear();
  for (const auto& other : gChannels) {
    if (other && other.get() != &channel && other->handle != kNoHandle && !other->charDevice) {
      channel.replacement.spare.push_back(other->identity);
    }
  }
  for (const FileRead& read : gFilesRead) channel.replacement.spare.push_back(read.identity);
}

void discard(int number) {
  if (tableEntry(number) && tableEntry(number)->replacing) spareOpenFiles(*tableEntry(number));
  tableEntry(number).reset();
  if (gInputChannel == number) gInputChannel = 0;
  if (gOutputChannel == number) gOutputChannel = 0;
}

// A read-only medium and a file in use by another program are "permission denied", as a
// write-protected disk and a shared file are.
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
    case OsStatus::NotReady:
      return ErrorCode::DiskNotReady;
    case OsStatus::WriteFault:
      return ErrorCode::DeviceFault;
    case OsStatus::OutOfPaper:
      return ErrorCode::OutOfPaper;
    case OsStatus::UnknownMedia:
      return ErrorCode::DiskMediaError;
    default:
      return otherwise;
  }
}

// On a character device "device I/O error", but for a device that is not ready ("device
// timeout"), a write fault and a printer out of paper; on a file "disk full" for a full
// medium, otherwise as an opening would answer, with "path/file access error" for any other
// refusal.
ErrorCode transferError(OsStatus status, bool charDevice) {
  if (charDevice) {
    switch (status) {
      case OsStatus::NotReady:
        return ErrorCode::DeviceTimeout;
      case OsStatus::WriteFault:
      case OsStatus::OutOfPaper:
        return openingError(status, ErrorCode::DeviceIoError);
      default:
        return ErrorCode::DeviceIoError;
    }
  }
  if (status == OsStatus::NoSpace) return ErrorCode::DiskFull;
  return openingError(status, ErrorCode::PathFileAccessError);
}

}  // namespace sg::channels
