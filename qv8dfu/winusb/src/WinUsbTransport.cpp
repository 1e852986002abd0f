// SPDX-License-Identifier: MIT
#include "qv8dfu/winusb/WinUsbTransport.h"

namespace qv8dfu {

TransportChoice makeWinUsbTransport() {
    TransportChoice start;
    start.failure = "this build has no USB transport for Windows yet";
    return start;
}

}  // namespace qv8dfu
