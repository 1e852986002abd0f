// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace srec {

// Where the S-record reader shows a fault in a file's contents. The window shows it in a modal error
// box (caption "Error", the error icon, one "OK" button) and returns when the user has closed it.
class FaultReporter {
  public:
    virtual void showFault(const std::string& message) = 0;

  protected:
    ~FaultReporter() = default;
};

}  // namespace srec
