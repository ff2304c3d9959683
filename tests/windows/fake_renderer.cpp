// A stand-in for POV-Ray's Windows program, for the tests of sphergen-scene's look for it:
// writes the arguments it was started with, as the C library's parser takes them from its
// command line, one a line, into renderer-args.txt in its working directory, writes an
// empty picture where its +O option says, and ends with status 0.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "services/text/unicode.h"

int main() {
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::ofstream out("renderer-args.txt", std::ios::binary);
  for (int i = 1; i < count; ++i) {
    const std::wstring_view arg = args[i];
    out << sg::utf8Text(arg) << "\n";
    if (arg.starts_with(L"+O"))
      std::ofstream(std::filesystem::path(arg.substr(2)), std::ios::binary);
  }
  ::LocalFree(args);
  return out ? 0 : 1;
}
