// SPDX-License-Identifier: MIT
#include "qv8dfu/winusb/WinUsbErrors.h"

// clang-format off
#include <setupapi.h>
// clang-format on

namespace qv8dfu::winusb {

TransportError toTransportError(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return TransportError::None;
        // WinUSB's word for a stalled control request.
        case ERROR_GEN_FAILURE:
            return TransportError::Stall;
        case ERROR_SEM_TIMEOUT:
            return TransportError::Timeout;
        // The device has gone: unplugged during a transfer, or before its file was opened.
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_BAD_COMMAND:
        case ERROR_FILE_NOT_FOUND:
        case kErrorNoSuchDevice:
        case ERROR_NO_SUCH_DEVINST:
            return TransportError::NoDevice;
        // WinUSB opens a device for one program only, and the system lets every user open a WinUSB
        // device's interface: a refused open means that another program has the device.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return TransportError::Busy;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return TransportError::NoMemory;
        case ERROR_INSUFFICIENT_BUFFER:
        case ERROR_MORE_DATA:
            return TransportError::Overflow;
        case ERROR_IO_DEVICE:
        case ERROR_IO_INCOMPLETE:
        case ERROR_IO_PENDING:
        case ERROR_OPERATION_ABORTED:
            return TransportError::Io;
        default:
            return TransportError::Other;
    }
}

}  // namespace qv8dfu::winusb
