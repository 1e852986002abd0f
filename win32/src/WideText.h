// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace win32 {

// Texts between the program and the system's wide-character calls.

// A Latin-1 text (the messages, the device's strings): each byte one character.
std::wstring wideFromLatin1(std::string_view latin1);

// A text that may name a file (a file name is UTF-8 in the program): read as UTF-8 where it is valid
// UTF-8, and as Latin-1 otherwise.
std::wstring wideFromUtf8OrLatin1(const std::string& text);

// A file name from the system, as the program keeps file names: UTF-8.
std::string utf8FromWide(const std::wstring& name);

}  // namespace win32
