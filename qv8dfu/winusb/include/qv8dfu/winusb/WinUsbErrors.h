// SPDX-License-Identifier: MIT
#pragma once

#include "qv8dfu/Transport.h"

// clang-format off
#include <windows.h>
// clang-format on

namespace qv8dfu::winusb {

// ERROR_NO_SUCH_DEVICE ("a device which does not exist was specified"), which not every SDK's headers
// declare.
inline constexpr DWORD kErrorNoSuchDevice = 433;

// The transport error of a Win32 error code that a SetupAPI, file or WinUSB call gave.
TransportError toTransportError(DWORD error);

}  // namespace qv8dfu::winusb
