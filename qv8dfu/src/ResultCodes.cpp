// SPDX-License-Identifier: MIT
#include "ResultCodes.h"

#include "uQV8DFU.h"

namespace qv8dfu {

// Role matters only for NoDevice; every other transport error maps to the same result code whether
// the device was listed or open.
std::uint32_t resultCode(TransportError error, DeviceRole role) {
    switch (error) {
        case TransportError::None:
            return QVDFU_SUCCESS;
        case TransportError::NoDevice:
            return role == DeviceRole::Listed ? QVDFU_ERROR_NO_SUCH_DEVICE : QVDFU_ERROR_DEVICE_GONE;
        case TransportError::Stall:
            return QVDFU_ERROR_STALL;
        case TransportError::Timeout:
            return QVDFU_ERROR_TIMEOUT;
        case TransportError::Io:
        // Overflow has no result code of its own and is reported as a plain I/O error, the same as
        // Io.
        case TransportError::Overflow:
            return QVDFU_ERROR_IO;
        case TransportError::AccessDenied:
            return QVDFU_ERROR_ACCESS_DENIED;
        case TransportError::Busy:
            return QVDFU_ERROR_BUSY;
        case TransportError::NoMemory:
            return QVDFU_ERROR_NO_MEMORY;
        // Other breaks out of the switch, so it shares the return below with any value outside the
        // listed enumerators.
        case TransportError::Other:
            break;
    }
    return QVDFU_ERROR_OTHER;
}

}  // namespace qv8dfu
