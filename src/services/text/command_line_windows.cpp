// The command tail on Windows: the process's command line as the system keeps it, which is
// what the program's design reads (the C library's argument vector would drop the quotes
// and the blanks between words, and lose every character beyond the ANSI code page).
#include <windows.h>

#include "services/text/text.h"
#include "services/text/unicode.h"

namespace sg {

namespace {

// The program's name as the C library takes it off the line: up to the closing quote when
// it begins with one, else up to the first blank or tab.
std::wstring_view afterProgramName(std::wstring_view line) {
  std::size_t end = 0;
  if (!line.empty() && line.front() == L'"') {
    end = line.find(L'"', 1);
    end = end == std::wstring_view::npos ? line.size() : end + 1;
  } else {
    end = line.find_first_of(L" \t");
    if (end == std::wstring_view::npos) end = line.size();
  }
  return line.substr(end);
}

}  // namespace

Text commandTail(int, const char* const*) {
  const wchar_t* const line = ::GetCommandLineW();
  return tailOfCommandLine(utf8Text(afterProgramName(line != nullptr ? line : L"")));
}

}  // namespace sg
