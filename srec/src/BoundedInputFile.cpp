// SPDX-License-Identifier: MIT
#include "BoundedInputFile.h"

#include <algorithm>

#include "srec/ImageFileError.h"

namespace srec::detail {

// Checks run in this order: unopenable file, then folder, then a regular file over the limit, all
// before any byte is read; a pipe or device has no size here and is bounded only as read() goes.
BoundedInputFile::BoundedInputFile(const std::string& fileName, std::size_t limit,
                                   const std::string& formatName)
    : fileName_(fileName), limit_(limit), formatName_(formatName), file_(fileName) {
    if (!file_.isOpen()) {
        throw ImageFileError(fileName_, 0, "cannot open the file: " + file_.error().message(),
                             "Check the name and that you may read the file.");
    }
    if (file_.kind() == InputFile::Kind::Folder) {
        throw ImageFileError(fileName_, 0, "this is a folder, not a file", "Name the image file itself.");
    }
    // Only a regular file's size is known up front: with a limit of 1,048,576, a 1,048,577-byte
    // file is refused here.
    if (file_.kind() == InputFile::Kind::RegularFile && file_.size() > limit_) {
        throwTooLarge();
    }
}

std::size_t BoundedInputFile::read(std::span<char> buffer) {
    // At the limit, one byte is probed: a pipe of exactly the limit reads 0 and ends cleanly,
    // while one more byte throws.
    if (bytesRead_ == limit_) {
        // Reading on only shows whether the file ends at the limit.
        char probe = 0;
        if (readSome(std::span(&probe, 1)) != 0) {
            throwTooLarge();
        }
        return 0;
    }
    // The request is trimmed to what the limit allows: with 1,040,000 bytes read, a 16,384-byte
    // buffer asks for 8,576, so bytesRead_ never passes limit_.
    const std::size_t got = readSome(buffer.first(std::min(buffer.size(), limit_ - bytesRead_)));
    bytesRead_ += got;
    return got;
}

std::size_t BoundedInputFile::readSome(std::span<char> buffer) {
    const std::optional<std::size_t> got = file_.read(buffer);
    // An empty result is a failed read; a value of 0 is the end of the file.
    if (!got) {
        throw ImageFileError(fileName_, 0, "cannot read the file: " + file_.error().message(),
                             "Check that the file is readable and the medium is sound.");
    }
    return *got;
}

void BoundedInputFile::throwTooLarge() const {
    throw ImageFileError(fileName_, 0,
                         "the file is larger than any " + formatName_ +
                             " file for the 64 KB address space (" + std::to_string(limit_) +
                             " bytes at most)",
                         "Check that this is the right file and that its name has the right extension.");
}

}  // namespace srec::detail
