// SPDX-License-Identifier: MIT
#include "qv8dfu/usb/LibusbErrors.h"

#include <libusb.h>

namespace qv8dfu::usb {

TransportError toTransportError(int libusbResult) {
    // Zero and positive results, such as the byte counts of transfers, are success.
    if (libusbResult >= 0) {
        return TransportError::None;
    }
    switch (static_cast<libusb_error>(libusbResult)) {
        case LIBUSB_ERROR_NO_DEVICE:
            return TransportError::NoDevice;
        case LIBUSB_ERROR_ACCESS:
            return TransportError::AccessDenied;
        case LIBUSB_ERROR_BUSY:
            return TransportError::Busy;
        // libusb reports a stalled endpoint, such as a request the device refused, as a pipe
        // error.
        case LIBUSB_ERROR_PIPE:
            return TransportError::Stall;
        case LIBUSB_ERROR_TIMEOUT:
            return TransportError::Timeout;
        case LIBUSB_ERROR_IO:
        // An interrupted call is treated as an I/O failure, not as a separate case.
        case LIBUSB_ERROR_INTERRUPTED:
            return TransportError::Io;
        case LIBUSB_ERROR_OVERFLOW:
            return TransportError::Overflow;
        case LIBUSB_ERROR_NO_MEM:
            return TransportError::NoMemory;
        // Any other code, including not-found, not-supported and invalid-parameter errors, becomes
        // Other.
        default:
            return TransportError::Other;
    }
}

}  // namespace qv8dfu::usb
