#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "import/input_platform.h"
#include "import/source_atom.h"
#include "services/files/os.h"
#include "services/files/os_windows.h"

namespace sg {

namespace {

std::string lastReason(const char* what) {
  return withReason(what, static_cast<int>(::GetLastError()));
}

}  // namespace

OpenedInput openInput(const std::string& path) {
  std::wstring name;
  if (!windows::systemPath(path, &name)) {
    throw ImportError{0, withReason("cannot open it", ERROR_NO_UNICODE_TRANSLATION)};
  }
  // Shared with every other program, as a reader should be; a directory is opened too
  // (FILE_FLAG_BACKUP_SEMANTICS), to be told apart from a file that is not there. Opening
  // a named pipe or a device does not wait on Windows.
  const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw ImportError{0, lastReason("cannot open it")};
  OpenedInput opened;
  std::string refused;
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) {
      refused = lastReason("cannot read it");
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      refused = "it is a directory";
    } else {
      const FileIdentity identity = windows::identityOf(info);
      opened.regular = true;
      opened.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
      opened.identity = {identity.device, identity.file};
    }
  } else if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
    refused = "it is no regular file, pipe or character device";
  }
  if (refused.empty()) {
    // zlib reads through the C library's descriptor, which owns the handle from here on.
    opened.descriptor =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (opened.descriptor < 0) refused = "cannot read it: no free descriptor";
  }
  if (!refused.empty()) {
    ::CloseHandle(handle);
    throw ImportError{0, refused};
  }
  return opened;
}

void closeInput(int descriptor) { ::_close(descriptor); }

}  // namespace sg
