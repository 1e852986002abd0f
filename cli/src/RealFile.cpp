// SPDX-License-Identifier: MIT
#include "RealFile.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace cli {

#ifdef _WIN32

namespace {

std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// The name that GetFinalPathNameByHandleW gives, without its prefix for long names: "\\?\C:\x" is
// "C:\x" and "\\?\UNC\server\share" is "\\server\share".
std::wstring withoutLongNamePrefix(std::wstring name) {
    constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\";
    constexpr std::wstring_view kLong = L"\\\\?\\";
    if (name.starts_with(kUnc)) {
        return L"\\\\" + name.substr(kUnc.size());
    }
    if (name.starts_with(kLong)) {
        return name.substr(kLong.size());
    }
    return name;
}

}  // namespace

RealFile realFileOf(const std::string& name) {
    RealFile real;
    const std::filesystem::path given(std::u8string(name.begin(), name.end()));
    // Open only to ask about it: no right to read or write it, and every sharing allowed, so that
    // nobody else's use of the file is disturbed.
    HANDLE opened = CreateFileW(given.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        real.error = lastError();
        return real;
    }
    const std::unique_ptr<void, decltype(&CloseHandle)> file(opened, &CloseHandle);
    const DWORD length = GetFinalPathNameByHandleW(file.get(), nullptr, 0, FILE_NAME_NORMALIZED);
    std::vector<wchar_t> path(length + 1);
    BY_HANDLE_FILE_INFORMATION information{};
    if (length == 0 ||
        GetFinalPathNameByHandleW(file.get(), path.data(), static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED) == 0 ||
        !GetFileInformationByHandle(file.get(), &information)) {
        real.error = lastError();
        return real;
    }
    const std::u8string utf8 = std::filesystem::path(withoutLongNamePrefix(path.data())).u8string();
    real.path.assign(utf8.begin(), utf8.end());
    real.names = information.nNumberOfLinks;
    return real;
}

#else

RealFile realFileOf(const std::string& name) {
    RealFile real;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr), &std::free);
    struct stat status {};
    if (!resolved || ::stat(resolved.get(), &status) != 0) {
        real.error = {errno, std::generic_category()};
        return real;
    }
    real.path = resolved.get();
    real.names = status.st_nlink;
    return real;
}

#endif

}  // namespace cli
