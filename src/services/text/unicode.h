// Text between UTF-8, the form in which names and console text travel through the program,
// and the wide characters (UTF-16) of the Windows system calls. Windows only
// (unicode_windows.cpp): elsewhere the system takes the bytes as they are.
//
//   wideText("K\xc3\xa4se")  ->  L"K\u00e4se"        utf8Text(L"K\u00e4se")  ->  "K\xc3\xa4se"
#pragma once

#include <string>
#include <string_view>

namespace sg {

// Bytes that are no UTF-8 become U+FFFD, as do unpaired surrogates the other way.
std::wstring wideText(std::string_view text);
std::string utf8Text(std::wstring_view text);

}  // namespace sg
