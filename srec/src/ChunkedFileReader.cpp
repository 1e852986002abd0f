// SPDX-License-Identifier: MIT
#include "ChunkedFileReader.h"

#include "srec/FileError.h"

namespace srec::detail {

ChunkedFileReader::ChunkedFileReader(const std::string& fileName) : fileName_(fileName), file_(fileName) {
    // A folder may open, but it is refused with the same message as a file that cannot be opened.
    if (!file_.isOpen() || file_.kind() == InputFile::Kind::Folder) {
        throw FileError("Cannot open file " + fileName);
    }
    if (file_.kind() == InputFile::Kind::RegularFile) {
        // Only a regular file's size is known before reading; for a pipe or device knownSize_
        // stays empty.
        knownSize_ = file_.size();
    }
}

std::span<const char> ChunkedFileReader::nextChunk() {
    const std::optional<std::size_t> got = file_.read(buffer_);
    // An empty result is a failure; 0 bytes is the end, returned as an empty span.
    if (!got) {
        throw FileError("Cannot read file " + fileName_ + ": " + file_.error().message());
    }
    return {buffer_.data(), *got};
}

}  // namespace srec::detail
