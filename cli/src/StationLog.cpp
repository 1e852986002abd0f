// SPDX-License-Identifier: MIT
#include "StationLog.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "srec/FileError.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace cli {
namespace {

[[noreturn]] void cannotWrite(const std::string& path, const std::error_code& error) {
    throw srec::FileError("Cannot write file " + path + ": " + error.message() +
                          "; the station stops, as it flashes no board without its record");
}

}  // namespace

#ifdef _WIN32

StationLog::StationLog(const std::string& path) : path_(path) {
    const std::filesystem::path name(std::u8string(path.begin(), path.end()));
    // Other stations may append to the same record, as on POSIX.
    HANDLE file = CreateFileW(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw srec::FileError("Cannot open file " + path + ": " +
                              std::system_category().message(static_cast<int>(GetLastError())));
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

StationLog::~StationLog() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void StationLog::append(const std::string& line) {
    const std::lock_guard lock(mutex_);
    const std::string text = line + "\n";
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    DWORD written = 0;
    if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !FlushFileBuffers(file)) {
        cannotWrite(path_, std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    }
}

#else

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// A new file's name is on disk only once its folder is. Returns what failed, if anything.
std::error_code flushFolderOf(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return lastError();
    }
    const std::error_code error = fsync(descriptor) == 0 ? std::error_code() : lastError();
    ::close(descriptor);
    return error;
}

}  // namespace

StationLog::StationLog(const std::string& path) : path_(path) {
    constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC;
    int descriptor = ::open(path.c_str(), kAppend | O_CREAT | O_EXCL, 0666);
    const bool created = descriptor >= 0;
    if (!created && errno == EEXIST) {
        descriptor = ::open(path.c_str(), kAppend);
    }
    if (descriptor < 0) {
        throw srec::FileError("Cannot open file " + path + ": " + lastError().message());
    }
    if (const std::error_code error = created ? flushFolderOf(path) : std::error_code()) {
        ::close(descriptor);
        cannotWrite(path, error);
    }
    handle_ = descriptor;
}

StationLog::~StationLog() {
    ::close(static_cast<int>(handle_));
}

void StationLog::append(const std::string& line) {
    const std::lock_guard lock(mutex_);
    const int descriptor = static_cast<int>(handle_);
    std::string text = line + "\n";
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t written = ::write(descriptor, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            cannotWrite(path_, lastError());
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    if (fsync(descriptor) != 0) {
        cannotWrite(path_, lastError());
    }
}

#endif

}  // namespace cli
