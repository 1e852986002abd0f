// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>

namespace srec {

// A file that cannot be opened, created or written. Its message is the whole text shown to the user,
// and it names the file, for example "Cannot open file /home/me/board.s19".
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace srec
