// SPDX-License-Identifier: MIT
#pragma once

#include "logic/OperationScope.h"

namespace logic {

// The window's Read: copies the ticked sectors of the selected device into a flash image, and saves
// what was read as an S-record file that the user names.
class ReadOperation {
  public:
    explicit ReadOperation(const OperationContext& context) : context_(context) {}

    // Lets a file error of the save (srec::FileError) pass, after closing the device.
    void BtnReadClick();

  private:
    OperationContext context_;
};

}  // namespace logic
