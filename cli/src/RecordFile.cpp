// SPDX-License-Identifier: MIT
#include "RecordFile.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "FileLock.h"
#include "srec/FileError.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace cli {
namespace {

[[noreturn]] void cannotOpen(const std::string& path, const std::error_code& reason) {
    throw srec::FileError("Cannot open file " + path + ": " + reason.message());
}

}  // namespace

// Hands lockOpenFile the handle this object opened, together with the path as given; whatever
// lockOpenFile answers is the result.
bool RecordFile::lock() {
    return lockOpenFile(handle_, path_);
}

#ifdef _WIN32

namespace {

// The most that one WriteFile or ReadFile call is asked to move.
constexpr std::size_t kPiece = 1 << 20;

std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Moves the file's position to `offset`, or to its end.
bool seek(HANDLE file, std::uint64_t offset, DWORD from) {
    LARGE_INTEGER distance{};
    // The offset goes in as a signed 64-bit distance: the callers here pass 0 with FILE_END, or a
    // length with FILE_BEGIN.
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, distance, nullptr, from) != 0;
}

}  // namespace

RecordFile::RecordFile(const std::string& path) : path_(path) {
    // The UTF-8 bytes of `path` go through a u8string, so the path object turns them into the wide
    // name that CreateFileW takes, non-ASCII characters included.
    const std::filesystem::path name(std::u8string(path.begin(), path.end()));
    // Others may read the record while the station keeps it; another station that opens it finds it
    // locked, as on POSIX, and says so.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // OPEN_ALWAYS makes the file when it is missing, so this fails only when the system refuses to
    // open or make it.
    if (file == INVALID_HANDLE_VALUE) {
        cannotOpen(path, lastError());
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    // Only a disk file counts as regular: for a pipe or a device, length() reports 0 and append()
    // does not seek to an end.
    regular_ = GetFileType(file) == FILE_TYPE_DISK;
}

RecordFile::~RecordFile() {
    CloseHandle(handleOf(handle_));
}

std::uint64_t RecordFile::length(std::error_code& error) const {
    LARGE_INTEGER size{};
    // A handle that is not a disk file reports 0 with no error, without asking the system.
    if (!regular_) {
        return 0;
    }
    // On failure `size` keeps its zero value, so 0 is returned together with the error.
    if (!GetFileSizeEx(handleOf(handle_), &size)) {
        error = lastError();
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t RecordFile::readAt(std::uint64_t offset, std::span<char> buffer, std::error_code& error) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        // Each piece gets its own OVERLAPPED that carries the absolute offset split into 32-bit
        // halves. For example, 5 GiB (0x140000000) gives Offset 0x40000000 and OffsetHigh 1.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD read = 0;
        // A piece is capped at kPiece (1 MiB), so its size fits a DWORD: a 3 MiB buffer takes
        // three calls.
        const auto piece = static_cast<DWORD>(std::min(buffer.size() - done, kPiece));
        if (!ReadFile(handleOf(handle_), buffer.data() + done, piece, &read, &at)) {
            // Reading past the end fails with ERROR_HANDLE_EOF, which counts as the end and not as
            // an error; the bytes read so far are returned.
            if (GetLastError() != ERROR_HANDLE_EOF) {
                error = lastError();
            }
            break;
        }
        // A read of 0 bytes is also the end of the file.
        if (read == 0) {
            break;
        }
        done += read;
    }
    return done;
}

std::error_code RecordFile::append(std::string_view text) {
    HANDLE file = handleOf(handle_);
    // The file is moved to its end once, before the loop: WriteFile without an OVERLAPPED then
    // moves the position past each piece it writes.
    if (regular_ && !seek(file, 0, FILE_END)) {
        return lastError();
    }
    while (!text.empty()) {
        DWORD written = 0;
        const auto piece = static_cast<DWORD>(std::min(text.size(), kPiece));
        if (!WriteFile(file, text.data(), piece, &written, nullptr)) {
            return lastError();
        }
        // WriteFile may write less than asked: only what it wrote is dropped, and the loop sends
        // the rest.
        text.remove_prefix(written);
    }
    return FlushFileBuffers(file) ? std::error_code() : lastError();
}

std::error_code RecordFile::cutBack(std::uint64_t length) {
    HANDLE file = handleOf(handle_);
    // SetEndOfFile cuts at the current position, so the seek to `length` must come first. The
    // position is left at `length`, and the next append seeks to the end anyway.
    if (!seek(file, length, FILE_BEGIN) || !SetEndOfFile(file) || !FlushFileBuffers(file)) {
        return lastError();
    }
    return {};
}

#else

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// A new file's name is on disk only once its folder is. Returns what failed, if anything.
std::error_code flushFolderOf(const std::string& path) {
    // A bare name such as "record.txt" has an empty parent, so the current folder "." is flushed.
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // O_DIRECTORY makes the open fail when the parent is not a folder.
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return lastError();
    }
    // The descriptor is closed whether or not fsync worked; only fsync's error is returned.
    const std::error_code error = fsync(descriptor) == 0 ? std::error_code() : lastError();
    ::close(descriptor);
    return error;
}

}  // namespace

RecordFile::RecordFile(const std::string& path) : path_(path) {
    constexpr int kReadAndAppend = O_RDWR | O_APPEND | O_CLOEXEC;
    // O_EXCL tells whether this call made the file: only a file made here has its folder flushed.
    int descriptor = ::open(path.c_str(), kReadAndAppend | O_CREAT | O_EXCL, 0666);
    const bool created = descriptor >= 0;
    // Only EEXIST leads to a second open, without O_CREAT. Any other error, such as a refused
    // permission, stays in errno for cannotOpen. A file removed between the two calls fails the
    // second open.
    if (!created && errno == EEXIST) {
        descriptor = ::open(path.c_str(), kReadAndAppend);
    }
    if (descriptor < 0) {
        cannotOpen(path, lastError());
    }
    struct stat status {};
    // fstat gives the mode from which regular_ is set below.
    std::error_code error = ::fstat(descriptor, &status) == 0 ? std::error_code() : lastError();
    if (!error && created) {
        error = flushFolderOf(path);
    }
    // The constructor throws here, so the destructor never runs; the descriptor must be closed by
    // hand.
    if (error) {
        ::close(descriptor);
        cannotOpen(path, error);
    }
    handle_ = descriptor;
    regular_ = S_ISREG(status.st_mode);
}

RecordFile::~RecordFile() {
    ::close(static_cast<int>(handle_));
}

std::uint64_t RecordFile::length(std::error_code& error) const {
    struct stat status {};
    if (::fstat(static_cast<int>(handle_), &status) != 0) {
        error = lastError();
        return 0;
    }
    // A file that is not regular reports 0 with no error, whatever st_size holds.
    return regular_ ? static_cast<std::uint64_t>(status.st_size) : 0;
}

std::size_t RecordFile::readAt(std::uint64_t offset, std::span<char> buffer, std::error_code& error) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        // pread leaves the file position alone, so reads and O_APPEND writes do not move each
        // other.
        const ssize_t read = ::pread(static_cast<int>(handle_), buffer.data() + done, buffer.size() - done,
                                     static_cast<off_t>(offset + done));
        // An interrupted call read nothing, so it is simply asked again.
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            error = lastError();
        }
        // 0 is the end of the file and a negative value is an error; both stop the loop with the
        // bytes read so far.
        if (read <= 0) {
            break;
        }
        done += static_cast<std::size_t>(read);
    }
    return done;
}

std::error_code RecordFile::append(std::string_view text) {
    const int descriptor = static_cast<int>(handle_);
    while (!text.empty()) {
        // O_APPEND puts each write at the end of the file, so no seek is needed. A short write
        // drops only what was written, and the loop writes the rest.
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return lastError();
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return fsync(descriptor) == 0 ? std::error_code() : lastError();
}

std::error_code RecordFile::cutBack(std::uint64_t length) {
    const int descriptor = static_cast<int>(handle_);
    // The fsync after ftruncate puts the new length on disk before success is reported.
    if (::ftruncate(descriptor, static_cast<off_t>(length)) != 0 || fsync(descriptor) != 0) {
        return lastError();
    }
    return {};
}

#endif

}  // namespace cli
