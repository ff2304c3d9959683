// The program's arguments (after its name) in UTF-8: as the C library hands them over on
// POSIX systems (arguments_posix.cpp); on Windows from the process's wide command line
// (arguments_windows.cpp), since the C library's vector loses every character beyond the
// ANSI code page, and the file calls take UTF-8 names.
#pragma once

#include <string>
#include <vector>

namespace sg {

std::vector<std::string> programArguments(int argc, const char* const* argv);

}  // namespace sg
