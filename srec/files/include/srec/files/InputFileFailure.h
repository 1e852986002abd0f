// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <system_error>

namespace srec::files {

// Why a file cannot be read. It names the case only: each reader tells the user in its own words, with
// the file's name.
class InputFileFailure : public std::runtime_error {
  public:
    enum class Reason {
        CannotOpen,  // the file cannot be opened: systemError() says why
        Folder,      // the name is a folder's
        TooLarge,    // the file holds more than its reader's bound
        CannotRead,  // a read failed: systemError() says why
    };

    explicit InputFileFailure(Reason reason, std::error_code systemError = {});

    Reason reason() const { return reason_; }
    std::error_code systemError() const { return systemError_; }

  private:
    Reason reason_;
    std::error_code systemError_;
};

}  // namespace srec::files
