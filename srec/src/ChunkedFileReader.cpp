#include "ChunkedFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "srec/FileError.h"

namespace srec::detail {

ChunkedFileReader::ChunkedFileReader(const std::string& fileName)
    : fileName_(fileName), file_(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status {};
    if (!file_.isOpen() || ::fstat(file_.get(), &status) != 0 || S_ISDIR(status.st_mode)) {
        throw FileError("Cannot open file " + fileName);
    }
    if (S_ISREG(status.st_mode)) {
        knownSize_ = static_cast<std::uint64_t>(status.st_size);
    }
}

std::span<const char> ChunkedFileReader::nextChunk() {
    for (;;) {
        const ssize_t got = ::read(file_.get(), buffer_.data(), buffer_.size());
        if (got >= 0) {
            return {buffer_.data(), static_cast<std::size_t>(got)};
        }
        if (errno != EINTR) {
            throw FileError("Cannot read file " + fileName_ + ": " + std::generic_category().message(errno));
        }
    }
}

}  // namespace srec::detail
