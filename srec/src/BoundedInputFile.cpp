#include "BoundedInputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "srec/ImageFileError.h"

namespace srec::detail {

namespace {

std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

}  // namespace

BoundedInputFile::BoundedInputFile(const std::string& fileName, std::size_t limit,
                                   const std::string& formatName)
    : fileName_(fileName),
      limit_(limit),
      formatName_(formatName),
      file_(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (!file_.isOpen()) {
        throw ImageFileError(fileName_, 0, "cannot open the file: " + reasonOf(errno),
                             "Check the name and that you may read the file.");
    }
    struct stat status {};
    if (::fstat(file_.get(), &status) != 0) {
        throw ImageFileError(fileName_, 0, "cannot read the file: " + reasonOf(errno),
                             "Check that the file is readable.");
    }
    if (S_ISDIR(status.st_mode)) {
        throw ImageFileError(fileName_, 0, "this is a folder, not a file", "Name the image file itself.");
    }
    if (S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) > limit_) {
        throwTooLarge();
    }
}

std::size_t BoundedInputFile::read(std::span<char> buffer) {
    for (;;) {
        const ssize_t got = ::read(file_.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw ImageFileError(fileName_, 0, "cannot read the file: " + reasonOf(errno),
                                 "Check that the file is readable and the medium is sound.");
        }
        bytesRead_ += static_cast<std::size_t>(got);
        if (bytesRead_ > limit_) {
            throwTooLarge();
        }
        return static_cast<std::size_t>(got);
    }
}

void BoundedInputFile::throwTooLarge() const {
    throw ImageFileError(fileName_, 0,
                         "the file is larger than any " + formatName_ +
                             " file for the 64 KB address space (" + std::to_string(limit_) +
                             " bytes at most)",
                         "Check that this is the right file and that its name has the right extension.");
}

}  // namespace srec::detail
