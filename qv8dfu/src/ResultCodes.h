// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "qv8dfu/Transport.h"

namespace qv8dfu {

// What a transport error says about the device: a device of the device list that has gone means the
// list is out of date; an open device that has gone was unplugged while in use.
enum class DeviceRole { Listed, Open };

// The result code of uQV8DFU.h for a transport error.
std::uint32_t resultCode(TransportError error, DeviceRole role);

}  // namespace qv8dfu
