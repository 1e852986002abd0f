// SPDX-License-Identifier: MIT
#include "WideText.h"

#include <optional>

// The conversions of file names at the Windows edge, shared with the S-record files' own.
#include "srec/Utf16Name.h"

namespace win32 {

std::wstring wideFromLatin1(std::string_view latin1) {
    std::wstring wide;
    wide.reserve(latin1.size());
    for (const char byte : latin1) {
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
    }
    return wide;
}

std::wstring wideFromUtf8OrLatin1(const std::string& text) {
    const std::optional<std::wstring> utf8 = srec::files::utf16NameOf(text);
    return utf8 ? *utf8 : wideFromLatin1(text);
}

std::string utf8FromWide(const std::wstring& name) {
    return srec::files::utf8NameOf(name);
}

}  // namespace win32
