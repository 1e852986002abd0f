// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

// File names at the edge of Windows' wide-character calls (Windows only).
namespace srec::files {

// A UTF-8 file name as Windows' wide-character calls take it; nothing when it is not valid UTF-8.
std::optional<std::wstring> utf16NameOf(const std::string& fileName);

// A file name from Windows' wide-character calls as UTF-8.
std::string utf8NameOf(const std::wstring& name);

}  // namespace srec::files
