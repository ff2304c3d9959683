/*
 * Splits the process's wide command line into words and converts each to UTF-8, leaving the
 * parameters unused.
 */
#include <windows.h>

#include "import/arguments.h"
#include "services/text/unicode.h"

namespace sg {

std::vector<std::string> programArguments(int, const char* const*) {
  int count = 0;
  wchar_t** const args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> words;
  // Starts at 1 to pass over the program's name; a failed split (null) gives an empty list.
  for (int i = 1; args != nullptr && i < count; ++i) words.push_back(utf8Text(args[i]));
  if (args != nullptr) ::LocalFree(args);
  return words;
}

}  // namespace sg
