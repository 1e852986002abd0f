// SPDX-License-Identifier: MIT
#include "srec/files/BoundedInputFile.h"

#include <algorithm>
#include <optional>

#include "srec/files/InputFileFailure.h"

namespace srec::files {

BoundedInputFile::BoundedInputFile(const std::string& fileName, std::uint64_t bound)
    : file_(fileName), bound_(bound) {
    if (!file_.isOpen()) {
        throw InputFileFailure(InputFileFailure::Reason::CannotOpen, file_.error());
    }
    if (file_.kind() == InputFile::Kind::Folder) {
        throw InputFileFailure(InputFileFailure::Reason::Folder);
    }
}

std::size_t BoundedInputFile::read(std::span<char> buffer) {
    // The size check runs on every call, so a regular file larger than the bound is refused at the
    // first read before any byte is taken. A pipe reports size 0 and is caught only by the probe
    // below.
    if (file_.kind() == InputFile::Kind::RegularFile && file_.size() > bound_) {
        throw InputFileFailure(InputFileFailure::Reason::TooLarge);
    }
    // At the bound, one more byte is read to tell a file that ends exactly there (0 is returned)
    // from one that goes on (TooLarge). For example, with bound 10 and 10 bytes read, a probe that
    // gets 1 byte throws.
    if (bytesRead_ == bound_) {
        char probe = 0;
        if (readSome(std::span(&probe, 1)) != 0) {
            throw InputFileFailure(InputFileFailure::Reason::TooLarge);
        }
        return 0;
    }
    // The request is clipped to what is left of the bound. A 4096-byte buffer with bound 100 and
    // 90 already read asks for at most 10.
    const std::size_t got = readSome(
        buffer.first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bound_ - bytesRead_))));
    bytesRead_ += got;
    return got;
}

std::size_t BoundedInputFile::readSome(std::span<char> buffer) {
    const std::optional<std::size_t> got = file_.read(buffer);
    if (!got) {
        throw InputFileFailure(InputFileFailure::Reason::CannotRead, file_.error());
    }
    return *got;
}

}  // namespace srec::files
