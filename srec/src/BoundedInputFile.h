// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "InputFile.h"

namespace srec::detail {

// A file opened for reading that may not be larger than a limit: a regular file that is larger is
// refused before anything is read, and a pipe or device when its reader needs more than the limit and
// more comes; what comes after a reader stops is never read. Every failure is an ImageFileError that
// names the file.
class BoundedInputFile {
  public:
    BoundedInputFile(const std::string& fileName, std::size_t limit, const std::string& formatName);

    // Fills `buffer` (not empty) with the next bytes, none from beyond the limit; 0 at the end of the
    // file. At the limit it reads on only to learn whether the file ends there.
    std::size_t read(std::span<char> buffer);

  private:
    std::size_t readSome(std::span<char> buffer);
    [[noreturn]] void throwTooLarge() const;

    std::string fileName_;
    std::size_t limit_;
    std::string formatName_;
    InputFile file_;
    std::size_t bytesRead_ = 0;
};

}  // namespace srec::detail
