// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

#include "srec/FileError.h"

namespace srec {

// A flash image file that cannot be loaded or saved: it cannot be opened or read, it is too large, or
// a record breaks the format's rules. The message is the whole text for the user: the file, the line
// where there is one, what is wrong (with the address where it matters) and what to do. It is a
// FileError, so a caller that treats every file failure alike catches one type.
class ImageFileError : public FileError {
  public:
    // `line` is 0 for a fault of the whole file rather than of one line.
    ImageFileError(const std::string& fileName, std::size_t line, const std::string& problem,
                   const std::string& remedy);

    const std::string& fileName() const { return fileName_; }
    std::size_t line() const { return line_; }

  private:
    std::string fileName_;
    std::size_t line_;
};

}  // namespace srec
