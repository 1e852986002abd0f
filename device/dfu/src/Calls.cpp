// SPDX-License-Identifier: MIT
#include "dfu/Calls.h"

#include "uQV8DFU.h"

namespace dfu {

bool Result::succeeded() const {
    return code == QVDFU_SUCCESS;
}

}  // namespace dfu
