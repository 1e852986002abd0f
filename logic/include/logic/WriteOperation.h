// SPDX-License-Identifier: MIT
#pragma once

#include "logic/OperationScope.h"

namespace logic {

// The window's Write: loads an S-record file that the user chooses, then erases each ticked sector and
// programs every block of it that holds data, ends the download sequence with one abort request, and
// closes the device.
class WriteOperation {
  public:
    explicit WriteOperation(const OperationContext& context) : context_(context) {}

    // Lets a file error of the reader (srec::FileError) pass, after closing the device; nothing has been
    // erased then.
    void BtnWriteClick();

  private:
    OperationContext context_;
};

}  // namespace logic
