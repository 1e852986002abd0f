// SPDX-License-Identifier: MIT
#pragma once

#include "qv8dfu/Transport.h"

namespace qv8dfu {

// The transport for real devices on Windows, for the library: WinUSB, or the reason why it cannot start.
TransportChoice makeWinUsbTransport();

}  // namespace qv8dfu
