// SPDX-License-Identifier: MIT
#pragma once

#include "qv8dfu/Transport.h"

namespace qv8dfu::usb {

// The transport error for a libusb error code (a negative LIBUSB_ERROR_*); None for 0 and above.
TransportError toTransportError(int libusbResult);

}  // namespace qv8dfu::usb
