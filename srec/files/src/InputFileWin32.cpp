// SPDX-License-Identifier: MIT
#include <windows.h>

#include <algorithm>

#include "srec/Utf16Name.h"
#include "srec/files/InputFile.h"

namespace srec::files {

namespace {

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace

InputFile::InputFile(const std::string& fileName) {
    const std::optional<std::wstring> name = utf16NameOf(fileName);
    if (!name) {
        error_.assign(ERROR_INVALID_NAME, std::system_category());
        return;
    }
    // Others may go on reading and writing the file; a folder opens too (backup semantics), so that
    // it can be told apart from a file that cannot be opened.
    HANDLE file =
        CreateFileW(name->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = lastError();
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file) == FILE_TYPE_DISK) {
        if (!GetFileInformationByHandle(file, &information)) {
            error_ = lastError();
            return;
        }
        if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            kind_ = Kind::Folder;
        } else {
            kind_ = Kind::RegularFile;
            size_ = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
        }
    }
    isOpen_ = true;
}

InputFile::~InputFile() {
    if (handle_ != -1) {
        CloseHandle(handleOf(handle_));
    }
}

std::optional<std::size_t> InputFile::read(std::span<char> buffer) {
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
    if (ReadFile(handleOf(handle_), buffer.data(), wanted, &got, nullptr)) {
        return got;
    }
    // The writing end of a pipe has closed: the end of the file.
    if (GetLastError() == ERROR_BROKEN_PIPE) {
        return 0;
    }
    error_ = lastError();
    return std::nullopt;
}

}  // namespace srec::files
