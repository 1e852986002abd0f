// SPDX-License-Identifier: MIT
#include "srec/Utf16Name.h"

#include <windows.h>

#include <algorithm>

namespace srec::files {

std::string utf8NameOf(const std::wstring& name) {
    const int wideLength = static_cast<int>(name.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, name.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.data(), wideLength, converted.data(), length, nullptr, nullptr);
    return converted;
}

std::optional<std::wstring> utf16NameOf(const std::string& fileName) {
    if (fileName.empty()) {
        return std::wstring();
    }
    const int utf8Length = static_cast<int>(fileName.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, fileName.data(), utf8Length, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring name(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, fileName.data(), utf8Length, name.data(),
                            length) != length) {
        return std::nullopt;
    }
    // A name with a NUL in it would name another file. And not every version of the conversion refuses
    // every invalid sequence (some replace it): only a name that converts back to the same bytes is one.
    if (name.find(L'\0') != std::wstring::npos || utf8NameOf(name) != fileName) {
        return std::nullopt;
    }
    return name;
}

}  // namespace srec::files
