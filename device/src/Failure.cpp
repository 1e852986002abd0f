// SPDX-License-Identifier: MIT
#include "device/Failure.h"

namespace device {

// Only a failed call with QVDFU_ERROR_DEVICE_GONE counts; check failures and unreasonable waits
// never do.
bool isDeviceGone(const Failure& failure) {
    const auto* call = std::get_if<CallFailed>(&failure);
    return call != nullptr && call->result.code == QVDFU_ERROR_DEVICE_GONE;
}

}  // namespace device
