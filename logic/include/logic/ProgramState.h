// SPDX-License-Identifier: MIT
#pragma once

#include "device/Sectors.h"
#include "dfu/Device.h"

namespace logic {

// The values that the whole window shares: the handle of the open device and where sector 2 lies. One
// object, owned by the window, so that tests can make as many as they like.
struct ProgramState {
    // The open device; its handle is 0 when none is open.
    dfu::Device DeviceHandle;
    // Sector 2 (Sector2Start, Sector2Size) as the last device information read of a device with 10 KB
    // of flash or more set it; a device without sector 2 leaves it as it was.
    device::SectorRange Sector2{device::Sector::Two, 0, 0};
};

}  // namespace logic
