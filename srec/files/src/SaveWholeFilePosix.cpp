// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>

#include "FileDescriptor.h"
#include "FileIdentity.h"
#include "SaveErrors.h"
#include "SaveTarget.h"
#include "UnfinishedSaves.h"
#include "srec/files/SaveWholeFile.h"

namespace srec::files {

namespace {

// Attempts at finding an unused temporary name before giving up.
constexpr int kTemporaryNameAttempts = 100;

[[noreturn]] void throwCannotWrite(const std::string& fileName, int error) {
    files::throwCannotWrite(fileName, std::error_code(error, std::generic_category()));
}

// Writes all of `contents`, going on after partial writes. Returns 0, or the error number of the
// write that failed.
int writeAll(int descriptor, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t written = ::write(descriptor, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// A new file under an unused name, removed again when it goes out of scope unless it was renamed.
class TemporaryFile {
  public:
    // Creates the file in `folder`, named after `target` so that a leftover shows what it belonged to.
    // An empty result when it cannot be created.
    static std::optional<TemporaryFile> createFor(const std::filesystem::path& folder,
                                                  const std::filesystem::path& target) {
        std::random_device randomBits;
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".%08x.tmp", randomBits());
            // Appended piece by piece: a prefix inserted before a temporary string trips GCC 12's
            // -Wrestrict inside std::string at -O3.
            std::string name = ".";
            name += target.filename().native();
            name += suffix;
            std::filesystem::path path = folder / name;
            const std::unique_lock saves = lockUnfinishedSaves();
            FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (file.isOpen()) {
                recordUnfinishedSave(path);
                return TemporaryFile(std::move(path), std::move(file));
            }
            if (errno != EEXIST) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    TemporaryFile(TemporaryFile&& other) noexcept
        : path_(std::exchange(other.path_, {})), file_(std::move(other.file_)) {}
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) {
            const std::unique_lock saves = lockUnfinishedSaves();
            ::unlink(path_.c_str());
            forgetUnfinishedSave(path_);
        }
    }

    int descriptor() const { return file_.get(); }
    int close() { return file_.close(); }

    // Renames the file to `target`. Returns 0, or the error number of the failed rename.
    int renameTo(const std::filesystem::path& target) {
        const std::unique_lock saves = lockUnfinishedSaves();
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            return errno;
        }
        forgetUnfinishedSave(path_);
        path_.clear();
        return 0;
    }

  private:
    TemporaryFile(std::filesystem::path path, FileDescriptor file)
        : path_(std::move(path)), file_(std::move(file)) {}

    std::filesystem::path path_;
    FileDescriptor file_;
};

// Flushes the folder's entries to the disk, so that a rename in it survives a power cut. A filesystem
// that cannot flush folders (EINVAL) has nothing to flush. Returns 0 or the error number.
int flushFolder(const std::filesystem::path& folder) {
    FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.isOpen()) {
        return errno;
    }
    if (::fsync(opened.get()) != 0 && errno != EINVAL) {
        return errno;
    }
    return opened.close();
}

// Writes the file in place: truncates it and writes the contents into it, checking every step. A
// regular file is flushed to the disk before it is closed.
void writeInPlace(const std::string& fileName, const std::filesystem::path& target,
                  std::string_view contents) {
    FileDescriptor file(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0) {
        throwCannotCreate(fileName);
    }
    if (const int error = writeAll(file.get(), contents)) {
        throwCannotWrite(fileName, error);
    }
    if (S_ISREG(status.st_mode) && ::fsync(file.get()) != 0) {
        throwCannotWrite(fileName, errno);
    }
    if (const int error = file.close()) {
        throwCannotWrite(fileName, error);
    }
}

// Writes the contents under a temporary name in the target's folder and renames that over `target`
// once it is complete, flushed and closed. `existing` is the status of the file it replaces, if there
// is one; the new file then takes over its owner, group, mode and extended attributes. False, with
// nothing changed, when the temporary file cannot be created or cannot take over all of these.
bool replaceThroughTemporary(const std::string& fileName, const std::filesystem::path& target,
                             std::string_view contents, const struct stat* existing) {
    const std::filesystem::path folder = folderOf(target);
    std::optional<TemporaryFile> temporary = TemporaryFile::createFor(folder, target);
    if (!temporary ||
        (existing != nullptr && !copyFileIdentity(target, *existing, temporary->descriptor()))) {
        return false;
    }
    if (const int error = writeAll(temporary->descriptor(), contents)) {
        throwCannotWrite(fileName, error);
    }
    // Flushed before the rename, so that the new name never stands for contents still in flight.
    if (::fsync(temporary->descriptor()) != 0) {
        throwCannotWrite(fileName, errno);
    }
    if (const int error = temporary->close()) {
        throwCannotWrite(fileName, error);
    }
    if (const int error = temporary->renameTo(target)) {
        throwCannotWrite(fileName, error);
    }
    if (const int error = flushFolder(folder)) {
        throwCannotWrite(fileName, error);
    }
    return true;
}

// Whether a save that cannot go through a temporary file may write the file in place instead.
enum class InPlace { WhereNeeded, Never };

// Replaces an existing regular file that this process may write. Through a temporary file where the
// new file can stand in for the old one; in place, where allowed, where it cannot: a file with several
// names (each of them must see the new contents), a folder that the process may not write to, an owner
// or attribute that the process may not give.
void replaceExistingFile(const std::string& fileName, const std::filesystem::path& target,
                         std::string_view contents, const struct stat& existing, InPlace inPlace) {
    if (!FileDescriptor(::open(target.c_str(), O_WRONLY | O_CLOEXEC)).isOpen()) {
        throwCannotCreate(fileName);
    }
    if (existing.st_nlink > 1 && inPlace == InPlace::Never) {
        throwCannotReplaceLinks(fileName, existing.st_nlink);
    }
    if (existing.st_nlink == 1 && replaceThroughTemporary(fileName, target, contents, &existing)) {
        return;
    }
    if (inPlace == InPlace::Never) {
        throwCannotReplace(fileName,
                           "no new file with its owner, mode and attributes can be made in its folder");
    }
    writeInPlace(fileName, target, contents);
}

void save(const std::string& fileName, std::string_view contents, InPlace inPlace) {
    const std::filesystem::path target = saveTargetOf(fileName);
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) {
        // A new file: under a temporary name first, so that a failed save leaves no partial file.
        if (!target.has_filename() || !replaceThroughTemporary(fileName, target, contents, nullptr)) {
            throwCannotCreate(fileName);
        }
    } else if (S_ISREG(status.st_mode)) {
        replaceExistingFile(fileName, target, contents, status, inPlace);
    } else if (inPlace == InPlace::Never) {
        throwCannotReplace(fileName, "it is not a regular file");
    } else {
        // A device or pipe has no previous contents that a failure could destroy.
        writeInPlace(fileName, target, contents);
    }
}

}  // namespace

void saveWholeFile(const std::string& fileName, std::string_view contents) {
    save(fileName, contents, InPlace::WhereNeeded);
}

void replaceWholeFile(const std::string& fileName, std::string_view contents) {
    save(fileName, contents, InPlace::Never);
}

}  // namespace srec::files
