// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "InputFile.h"

namespace srec::detail {

// Reads a file piece by piece, only as far as its user asks, so that a reader that stops early never
// waits for (or holds in memory) what follows: a pipe is not read beyond the piece that was needed, and
// an endless device costs one buffer.
class ChunkedFileReader {
  public:
    // The most that one piece holds.
    static constexpr std::size_t kChunkSize = 16 * 1024;

    // Opens the file for reading. Throws FileError("Cannot open file " + fileName) when it cannot be
    // opened or is a folder.
    explicit ChunkedFileReader(const std::string& fileName);

    // The file's size when it is known before reading (a regular file); nothing for a pipe or device.
    std::optional<std::uint64_t> knownSize() const { return knownSize_; }

    // The next piece of the file: what one read returned, at most kChunkSize bytes, and empty at the
    // end of the file. The piece stays valid until the next call. Throws a FileError naming the file
    // and the reason when reading fails.
    std::span<const char> nextChunk();

  private:
    std::string fileName_;
    InputFile file_;
    std::optional<std::uint64_t> knownSize_;
    std::array<char, kChunkSize> buffer_{};
};

}  // namespace srec::detail
