#include "FileAccess.h"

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
#include "srec/FileError.h"

namespace srec::detail {

namespace {

// Attempts at finding an unused temporary name before giving up.
constexpr int kTemporaryNameAttempts = 100;

std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

[[noreturn]] void throwCannotCreate(const std::string& fileName) {
    throw FileError("Cannot create file " + fileName);
}

[[noreturn]] void throwCannotWrite(const std::string& fileName, int error) {
    throw FileError("Cannot write file " + fileName + ": " + reasonOf(error));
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
            FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (file.isOpen()) {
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
            ::unlink(path_.c_str());
        }
    }

    int descriptor() const { return file_.get(); }
    int close() { return file_.close(); }

    // Renames the file to `target`. Returns 0, or the error number of the failed rename.
    int renameTo(const std::filesystem::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            return errno;
        }
        path_.clear();
        return 0;
    }

  private:
    TemporaryFile(std::filesystem::path path, FileDescriptor file)
        : path_(std::move(path)), file_(std::move(file)) {}

    std::filesystem::path path_;
    FileDescriptor file_;
};

// Writes a device or pipe in place: it has no previous contents that a failure could destroy.
void writeInPlace(const std::string& fileName, std::string_view contents) {
    FileDescriptor file(::open(fileName.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!file.isOpen()) {
        throwCannotCreate(fileName);
    }
    if (const int error = writeAll(file.get(), contents)) {
        throwCannotWrite(fileName, error);
    }
    if (const int error = file.close()) {
        throwCannotWrite(fileName, error);
    }
}

// Writes a regular file under a temporary name and renames it over `fileName` when it is complete.
// `existing` is the status of the file it replaces, if there is one.
void replaceRegularFile(const std::string& fileName, std::string_view contents, const struct stat* existing) {
    std::filesystem::path target = fileName;
    if (existing != nullptr) {
        // Only a file that may be written may be replaced: the same test as opening it for writing.
        if (!FileDescriptor(::open(fileName.c_str(), O_WRONLY | O_CLOEXEC)).isOpen()) {
            throwCannotCreate(fileName);
        }
        // Through a symbolic link, the file it points to is the one to replace.
        std::error_code error;
        target = std::filesystem::canonical(target, error);
        if (error) {
            throwCannotCreate(fileName);
        }
    }
    if (!target.has_filename()) {
        throwCannotCreate(fileName);
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }

    std::optional<TemporaryFile> temporary = TemporaryFile::createFor(folder, target);
    if (!temporary) {
        throwCannotCreate(fileName);
    }
    if (existing != nullptr && ::fchmod(temporary->descriptor(), existing->st_mode & 07777) != 0) {
        throwCannotWrite(fileName, errno);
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
}

}  // namespace

void saveWholeFile(const std::string& fileName, std::string_view contents) {
    struct stat status {};
    if (::stat(fileName.c_str(), &status) != 0) {
        replaceRegularFile(fileName, contents, nullptr);
    } else if (S_ISREG(status.st_mode)) {
        replaceRegularFile(fileName, contents, &status);
    } else {
        writeInPlace(fileName, contents);
    }
}

}  // namespace srec::detail
