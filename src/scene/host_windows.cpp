// What sphergen-scene asks of Windows beyond the channels. Paths are UTF-8, and reach the
// system through its wide-character calls.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <array>
#include <cstdlib>

#include "scene/host.h"
#include "services/text/unicode.h"

namespace sg {

namespace {

// Asks twice: with no buffer the call returns the size including the final null, with a large
// enough one the length without it. For the value C:\bin that is 7, then 6. A variable that is
// missing, or that grew between the calls, comes back empty.
std::wstring environmentValue(const wchar_t* name) {
  const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

bool isProgramFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// One argument on a command line as the C library's parser takes it apart again: quoted
// when it holds a blank, a tab or a quote, with the backslashes before a quote doubled.
void appendArgument(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  // An empty argument must go on as a pair of quotes, or the parser would not see it at all.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote they
    // double and one more escapes the quote: one backslash and a quote become three backslashes
    // and a quote. Before another character they stay as they are.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::string lastErrorText() {
  // Taken first, because later system calls may overwrite the thread's last error.
  const DWORD error = ::GetLastError();
  wchar_t* message = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // `message`, hence the cast here and the LocalFree below.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = length > 0 && message != nullptr ? utf8Text(std::wstring_view(message, length))
                                                      : "system error " + std::to_string(error);
  if (message != nullptr) ::LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::optional<FileStatus> fileStatus(const std::string& path) {
  // An access of 0 asks for attributes only, so a file that another program has opened without
  // sharing its contents can still be looked at. FILE_FLAG_BACKUP_SEMANTICS is needed to open a
  // directory.
  const HANDLE file = ::CreateFileW(wideText(path).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  const DWORD type = ::GetFileType(file);
  ::CloseHandle(file);
  if (!known) return std::nullopt;
  // FILETIME counts 100 ns steps since 1601; the difference to 1970 is 11644473600 s.
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  // Volume serial number and file index together form the identity. For the time,
  // 116444736010000000 ticks less the difference leave 10000000, and times 100 that is 1000000000
  // ns, one second after the epoch.
  return FileStatus{
      {info.dwVolumeSerialNumber,
       (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
      (ticks - 116444736000000000) * 100,
      type == FILE_TYPE_CHAR,
      type == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0};
}

FileBytes readPlainFile(const std::string& path, std::size_t limit) {
  // FILE_FLAG_BACKUP_SEMANTICS lets a directory open as well, so that it is told apart below as
  // Other instead of failing here as Unreadable.
  const HANDLE file = ::CreateFileW(wideText(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    const bool none = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return {none ? FoundFile::None : FoundFile::Unreadable, {}};
  }
  FileBytes result{FoundFile::Unreadable, {}};
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  // The kind is settled before the read, because a pipe or console could keep ReadFile waiting.
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    result.found = FoundFile::Other;
  } else if (::GetFileInformationByHandle(file, &info) == 0 || ::GetFileSizeEx(file, &size) == 0) {
    result.found = FoundFile::Unreadable;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result.found = FoundFile::Other;
  } else if (static_cast<std::uint64_t>(size.QuadPart) > limit) {
    result.found = FoundFile::Large;
  } else {
    char block[8192];
    for (;;) {
      DWORD got = 0;
      if (::ReadFile(file, block, sizeof block, &got, nullptr) == 0) break;
      if (got == 0) {
        result.found = FoundFile::Plain;
        break;
      }
      result.bytes.append(block, got);
      // A file that grew past the limit since it was looked at.
      if (result.bytes.size() > limit) {
        result = {FoundFile::Large, {}};
        break;
      }
    }
  }
  ::CloseHandle(file);
  return result;
}

bool standardErrorIsTerminal() {
  DWORD mode = 0;
  // GetConsoleMode succeeds for a console handle only, so standard error sent to a file or pipe
  // gives false.
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::vector<std::string> programArguments(int, const char* const*) {
  int count = 0;
  // The array and its strings are one block, freed by a single LocalFree. Entry 0 is the program's
  // name; if the call fails, the result is empty.
  wchar_t** const args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> result;
  for (int i = 1; args != nullptr && i < count; ++i) result.push_back(utf8Text(args[i]));
  if (args != nullptr) ::LocalFree(args);
  return result;
}

std::string programBeside(const std::string& program) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (length == 0) return {};
    // A path that does not fit is cut and the returned length equals the buffer's size, so only a
    // smaller length means a whole path. Otherwise the buffer doubles, from 260 to 520 and so on.
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  const std::size_t slash = self.find_last_of(L"\\/");
  const std::wstring beside =
      (slash == std::wstring::npos ? std::wstring() : self.substr(0, slash + 1)) +
      wideText(program) + L".exe";
  return isProgramFile(beside) ? utf8Text(beside) : std::string();
}

std::string findOnPath(const std::string& program) {
  const std::wstring name = wideText(program);
  std::wstring extensions = environmentValue(L"PATHEXT");
  if (extensions.empty()) extensions = L".COM;.EXE;.BAT;.CMD";
  const std::wstring dirs = environmentValue(L"PATH");
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = dirs.find(L';', start);
    std::wstring dir =
        dirs.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"')
      dir = dir.substr(1, dir.size() - 2);
    if (!dir.empty()) {
      if (dir.back() != L'\\' && dir.back() != L'/') dir += L'\\';
      // A name with a dot is tried as given before the suffixes. Without one it needs a suffix:
      // povray is found as povray.exe, not as a bare file povray.
      if (isProgramFile(dir + name) && name.find(L'.') != std::wstring::npos) {
        return utf8Text(dir + name);
      }
      std::size_t from = 0;
      for (;;) {
        const std::size_t to = extensions.find(L';', from);
        const std::wstring extension =
            extensions.substr(from, to == std::wstring::npos ? std::wstring::npos : to - from);
        if (!extension.empty() && isProgramFile(dir + name + extension)) {
          return utf8Text(dir + name + extension);
        }
        if (to == std::wstring::npos) break;
        from = to + 1;
      }
    }
    if (end == std::wstring::npos) return {};
    start = end + 1;
  }
}

// POV-Ray's Windows program: renders the scene, writes the picture and ends.
const std::vector<std::string> kEngineArgs{"/EXIT", "/RENDER", "{}", "+O{png}"};

std::optional<Renderer> findRenderer(std::string* missing) {
  // Where POV-Ray's installer puts its program, newest version first.
  for (const wchar_t* folder : {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)"}) {
    const std::wstring root = environmentValue(folder);
    if (root.empty()) continue;
    // Version order holds inside one root: v3.7 under ProgramW6432 is taken before v3.8 under
    // ProgramFiles(x86).
    for (const wchar_t* version : {L"v3.8", L"v3.7"}) {
      const std::wstring engine = root + L"\\POV-Ray\\" + version + L"\\bin\\pvengine64.exe";
      if (isProgramFile(engine)) return Renderer{utf8Text(engine), kEngineArgs};
    }
  }
  if (std::string povray = findOnPath("povray"); !povray.empty()) {
    return Renderer{std::move(povray), {"+I{}", "+O{png}"}};
  }
  if (std::string engine = findOnPath("pvengine64"); !engine.empty()) {
    return Renderer{std::move(engine), kEngineArgs};
  }
  *missing =
      "POV-Ray is not installed: no pvengine64.exe in Program Files\\POV-Ray\\v3.8\\bin or "
      "v3.7\\bin, and no povray or pvengine64 on PATH (POV-Ray for Windows installs it)";
  return std::nullopt;
}

namespace {

// Everything that can be read from `handle` until its end.
void readAll(HANDLE handle, std::string& out) {
  // ReadFile fails on a pipe once its last write end is closed, and gives 0 bytes at the end of a
  // file; either ends the loop.
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0)
    out.append(buffer, got);
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& directory, const std::string& input, bool show) {
  ProgramRun run;
  std::wstring line;
  appendArgument(line, wideText(program));
  for (const std::string& arg : args) appendArgument(line, wideText(arg));

  // Standard error, when it is collected, goes to a file that vanishes when closed: read
  // after the program ends, it cannot hold up its standard output's pipe.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const HANDLE source = ::CreateFileW(wideText(input).c_str(), GENERIC_READ, kShareAll, &inherited,
                                      OPEN_EXISTING, 0, nullptr);
  HANDLE errors = INVALID_HANDLE_VALUE;
  if (!show) {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    // GetTempFileNameW with 0 creates an empty file to reserve the name, so the open below must
    // accept an existing one, as CREATE_ALWAYS does.
    if (::GetTempPathW(MAX_PATH + 1, folder) > 0 && ::GetTempFileNameW(folder, L"sgs", 0, name)) {
      errors =
          ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, kShareAll, &inherited, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
  }
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (source == INVALID_HANDLE_VALUE || (!show && errors == INVALID_HANDLE_VALUE) ||
      !::CreatePipe(&readEnd, &writeEnd, &inherited, 0)) {
    run.output = input + ": " + lastErrorText();
    if (source != INVALID_HANDLE_VALUE) ::CloseHandle(source);
    if (errors != INVALID_HANDLE_VALUE) ::CloseHandle(errors);
    return run;
  }
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  // The child takes these three handles only with STARTF_USESTDHANDLES, and they must be
  // inheritable, which `inherited` made the source, the write end and the error file. The read end
  // was excluded above, so the child holds no copy of it.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = source;
  startup.hStdOutput = writeEnd;
  startup.hStdError = show ? ::GetStdHandle(STD_ERROR_HANDLE) : errors;
  PROCESS_INFORMATION process{};
  const std::wstring where = wideText(directory);
  // CreateProcessW may write into the command line, so it gets the string's own buffer. An empty
  // `directory` means this program's current one.
  const bool started =
      ::CreateProcessW(wideText(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       where.empty() ? nullptr : where.c_str(), &startup, &process) != 0;
  if (!started) run.output = lastErrorText();
  ::CloseHandle(source);
  ::CloseHandle(writeEnd);
  if (started) {
    run.started = true;
    ::CloseHandle(process.hThread);
    // The pipe reports its end only after its write ends are closed, this process's above and the
    // child's when it exits. Reading comes before waiting, since a child blocked on a full pipe
    // would never end.
    readAll(readEnd, run.result);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    // The code is kept as a signed number: 0xC0000005, an access violation, becomes -1073741819.
    // If the call fails, the status stays -1.
    if (::GetExitCodeProcess(process.hProcess, &status)) run.status = static_cast<int>(status);
    ::CloseHandle(process.hProcess);
    // The inherited handle shares its file position with this one, so it stands after the child's
    // writes and goes back to the start for reading.
    if (errors != INVALID_HANDLE_VALUE) {
      ::SetFilePointer(errors, 0, nullptr, FILE_BEGIN);
      readAll(errors, run.output);
    }
  }
  ::CloseHandle(readEnd);
  if (errors != INVALID_HANDLE_VALUE) ::CloseHandle(errors);
  return run;
}

}  // namespace sg
