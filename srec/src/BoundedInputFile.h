// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "InputFile.h"

namespace srec::detail {

// A file opened for reading that may not be larger than a limit: a regular file that is larger is
// refused before anything is read, and a pipe or device as soon as more than the limit has come.
// Every failure is an ImageFileError that names the file.
class BoundedInputFile {
  public:
    BoundedInputFile(const std::string& fileName, std::size_t limit, const std::string& formatName);

    // Fills `buffer` with the next bytes; 0 at the end of the file.
    std::size_t read(std::span<char> buffer);

  private:
    [[noreturn]] void throwTooLarge() const;

    std::string fileName_;
    std::size_t limit_;
    std::string formatName_;
    InputFile file_;
    std::size_t bytesRead_ = 0;
};

}  // namespace srec::detail
