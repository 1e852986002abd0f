// SPDX-License-Identifier: MIT
// Windows: the save through a temporary file in the target's folder, put in place by ReplaceFileW over
// an existing file (which keeps the replaced file's attributes, security descriptor and other names'
// metadata for the new contents) or by MoveFileExW for a new one. The bytes are written as they are:
// no text-mode translation, so a line end is written exactly as the writer made it.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "SaveErrors.h"
#include "srec/Utf16Name.h"
#include "srec/files/SaveWholeFile.h"

namespace srec::files {

namespace {

// Attempts at finding an unused temporary name before giving up.
constexpr int kTemporaryNameAttempts = 100;
// The attributes of a replaced file that the new one takes over.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// The most that one WriteFile call is asked to write.
constexpr std::size_t kWritePiece = 1 << 20;

std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// Owns an open file handle.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) noexcept : handle_(handle) {}
    FileHandle(FileHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&&) = delete;
    ~FileHandle() { close(); }

    bool isOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

    // Closes the handle now; false (with the system's error set) when closing failed.
    bool close() noexcept {
        return !isOpen() || CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0;
    }

  private:
    HANDLE handle_;
};

// Writes all of `contents`; the system's error when a write failed.
std::optional<std::error_code> writeAll(HANDLE file, std::string_view contents) {
    while (!contents.empty()) {
        DWORD written = 0;
        const auto piece = static_cast<DWORD>(std::min(contents.size(), kWritePiece));
        if (!WriteFile(file, contents.data(), piece, &written, nullptr)) {
            return lastError();
        }
        contents.remove_prefix(written);
    }
    return std::nullopt;
}

// The folder part of a name, with its separator ("" for a name without one).
std::wstring folderPrefixOf(const std::wstring& name) {
    const std::size_t separator = name.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? std::wstring() : name.substr(0, separator + 1);
}

// A new file under an unused name beside the target, removed again when it goes out of scope unless it
// was moved into place.
class TemporaryFile {
  public:
    static std::optional<TemporaryFile> createFor(const std::wstring& target) {
        std::random_device randomBits;
        const std::wstring prefix =
            folderPrefixOf(target) + L"." + target.substr(folderPrefixOf(target).size());
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            wchar_t suffix[16];
            std::swprintf(suffix, std::size(suffix), L".%08x.tmp", randomBits());
            std::wstring name = prefix + suffix;
            FileHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file.isOpen()) {
                return TemporaryFile(std::move(name), std::move(file));
            }
            if (GetLastError() != ERROR_FILE_EXISTS) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    TemporaryFile(TemporaryFile&& other) noexcept
        : name_(std::exchange(other.name_, {})), file_(std::move(other.file_)) {}
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        file_.close();
        if (!name_.empty()) {
            DeleteFileW(name_.c_str());
        }
    }

    HANDLE handle() const { return file_.get(); }
    bool close() { return file_.close(); }
    const std::wstring& name() const { return name_; }
    // The file is in place under another name; nothing to remove.
    void release() { name_.clear(); }

  private:
    TemporaryFile(std::wstring name, FileHandle file) : name_(std::move(name)), file_(std::move(file)) {}

    std::wstring name_;
    FileHandle file_;
};

// Writes, flushes and closes the temporary file; throws "Cannot write file" when a step fails.
void completeTemporary(const std::string& fileName, TemporaryFile& temporary, std::string_view contents) {
    if (const std::optional<std::error_code> error = writeAll(temporary.handle(), contents)) {
        throwCannotWrite(fileName, *error);
    }
    // Flushed before it takes the target's place, so that the name never stands for contents in flight.
    if (!FlushFileBuffers(temporary.handle()) || !temporary.close()) {
        throwCannotWrite(fileName, lastError());
    }
}

// Puts the completed temporary file in the target's place.
void moveIntoPlace(const std::string& fileName, TemporaryFile& temporary, const std::wstring& target,
                   bool replacing) {
    // ReplaceFileW gives the new file the old one's attributes and security; where it cannot (a target
    // on a filesystem without that support), the plain rename over it.
    const bool replaced = replacing && ReplaceFileW(target.c_str(), temporary.name().c_str(), nullptr,
                                                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!replaced && !MoveFileExW(temporary.name().c_str(), target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throwCannotWrite(fileName, lastError());
    }
    temporary.release();
}

// Truncates the open file and writes the contents into it, flushed to the disk.
void writeInPlace(const std::string& fileName, FileHandle& file, std::string_view contents) {
    if (GetFileType(file.get()) == FILE_TYPE_DISK && !SetEndOfFile(file.get())) {
        throwCannotWrite(fileName, lastError());
    }
    if (const std::optional<std::error_code> error = writeAll(file.get(), contents)) {
        throwCannotWrite(fileName, *error);
    }
    if (GetFileType(file.get()) == FILE_TYPE_DISK && !FlushFileBuffers(file.get())) {
        throwCannotWrite(fileName, lastError());
    }
    if (!file.close()) {
        throwCannotWrite(fileName, lastError());
    }
}

// Whether a save that cannot go through a temporary file may write the file in place instead.
enum class InPlace { WhereNeeded, Never };

void save(const std::string& fileName, std::string_view contents, InPlace inPlace) {
    const std::optional<std::wstring> target = utf16NameOf(fileName);
    if (!target || target->empty()) {
        throwCannotCreate(fileName);
    }
    // An existing file must be one this process may write, or the save fails before it writes anything.
    FileHandle existing(CreateFileW(target->c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing.isOpen()) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            throwCannotCreate(fileName);
        }
        // A new file: under a temporary name first, so that a failed save leaves no partial file.
        std::optional<TemporaryFile> temporary = TemporaryFile::createFor(*target);
        if (!temporary) {
            throwCannotCreate(fileName);
        }
        completeTemporary(fileName, *temporary, contents);
        moveIntoPlace(fileName, *temporary, *target, false);
        return;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool regularFile = GetFileType(existing.get()) == FILE_TYPE_DISK &&
                             GetFileInformationByHandle(existing.get(), &information);
    // Windows refuses to write a read-only file whoever asks; a process with the rights to open it
    // anyway (Wine run by root) must not either.
    if (regularFile && (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throwCannotCreate(fileName);
    }
    if (inPlace == InPlace::Never && !regularFile) {
        throwCannotReplace(fileName, "it is not a regular file");
    }
    if (inPlace == InPlace::Never && information.nNumberOfLinks > 1) {
        throwCannotReplaceLinks(fileName, information.nNumberOfLinks);
    }
    // A device has no previous contents that a failure could destroy; a file with several names must
    // show the new contents under each of them; a folder that takes no new names leaves only this way.
    if (regularFile && information.nNumberOfLinks == 1) {
        if (std::optional<TemporaryFile> temporary = TemporaryFile::createFor(*target)) {
            existing.close();
            completeTemporary(fileName, *temporary, contents);
            // The attributes that say how to treat the file, given before the move: ReplaceFileW
            // carries them over too, but where it cannot be used the plain rename would lose them.
            if (const DWORD kept = information.dwFileAttributes & kKeptAttributes) {
                SetFileAttributesW(temporary->name().c_str(), kept);
            }
            moveIntoPlace(fileName, *temporary, *target, true);
            return;
        }
    }
    if (inPlace == InPlace::Never) {
        throwCannotReplace(fileName, "no new file can be made in its folder");
    }
    writeInPlace(fileName, existing, contents);
}

}  // namespace

void saveWholeFile(const std::string& fileName, std::string_view contents) {
    save(fileName, contents, InPlace::WhereNeeded);
}

void replaceWholeFile(const std::string& fileName, std::string_view contents) {
    save(fileName, contents, InPlace::Never);
}

}  // namespace srec::files
