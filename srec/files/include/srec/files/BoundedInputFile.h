// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "srec/files/InputFile.h"

namespace srec::files {

// A file opened for reading that is read no further than a bound: the size of the largest valid file
// of its reader's format. A reader that stops before the bound (at its end record, or at a fault) never
// reads, or waits for, what follows; one that needs more than the bound from a file that has more is
// refused. So a pipe that holds a complete file and then more loads like the file alone.
class BoundedInputFile {
  public:
    // Opens `fileName` (UTF-8). Throws InputFileFailure (CannotOpen, Folder).
    BoundedInputFile(const std::string& fileName, std::uint64_t bound);

    // Fills `buffer` with the next bytes, none from beyond the bound: how many came, 0 at the end of the
    // file (and for an empty buffer). Once the bound is reached, whatever the buffer, it reads on only to
    // learn whether the file ends there. Throws InputFileFailure: TooLarge when the file has more than the
    // bound (a regular file whose size says so at the first read, before anything is read), CannotRead
    // when a read fails.
    std::size_t read(std::span<char> buffer);

  private:
    std::size_t readSome(std::span<char> buffer);

    InputFile file_;
    std::uint64_t bound_;
    std::uint64_t bytesRead_ = 0;
};

}  // namespace srec::files
