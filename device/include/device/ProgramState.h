// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "dfu/Device.h"

namespace device {

// The values that the whole program shares: the handle of the open device and the sector map. One
// object, owned by the window, so that tests can make as many as they like.
struct ProgramState {
    // The open device; its handle is 0 when none is open.
    dfu::Device DeviceHandle;
    // Sector 2: its first device address and its size in bytes, set by the device information read
    // of a device with 10 KB of flash or more.
    std::uint16_t Sector2Start = 0;
    std::uint16_t Sector2Size = 0;
};

}  // namespace device
