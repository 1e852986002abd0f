// SPDX-License-Identifier: MIT
#include "SystemText.h"

namespace driverpackage {

std::string utf8Of(const std::wstring& text) {
    // The first call, with no buffer and size 0, only returns how many bytes the UTF-8 text needs.
    // The second call fills a string of exactly that size. An empty input gives 0 and so an empty
    // string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

std::wstring wideOf(const std::string& utf8) {
    // Same two-pass pattern as utf8Of, counting wide characters instead of bytes.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

std::string systemErrorText(DWORD error) {
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    // A length of 0 means the system has no text for this code, so only "(error N)" is returned.
    std::wstring text = length != 0 ? std::wstring(message, length) : std::wstring();
    LocalFree(message);
    // System messages end in a line break, and this loop strips it. "Access is denied.\r\n"
    // becomes "Access is denied." before " (error 5)" is appended.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    const std::string code = "(error " + std::to_string(error) + ")";
    return text.empty() ? code : utf8Of(text) + " " + code;
}

}  // namespace driverpackage
