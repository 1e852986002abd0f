// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "qv8dfu/winusb/WinUsbErrors.h"

// clang-format off
#include <setupapi.h>
// clang-format on

namespace qv8dfu::winusb {
namespace {

// Every Win32 error that the transport's calls give lands on the transport error that the library
// turns into its documented code.
TEST(WinUsbErrors, EachWin32ErrorMapsToItsTransportError) {
    // Each row pairs a Win32 code with the transport error it must yield, and several codes share
    // one target. Five different codes all land on NoDevice, and ERROR_IO_PENDING counts as Io
    // rather than success. Only ERROR_SUCCESS gives None.
    const std::vector<std::pair<DWORD, TransportError>> cases = {
        {ERROR_SUCCESS, TransportError::None},
        {ERROR_GEN_FAILURE, TransportError::Stall},
        {ERROR_SEM_TIMEOUT, TransportError::Timeout},
        {ERROR_DEVICE_NOT_CONNECTED, TransportError::NoDevice},
        {ERROR_BAD_COMMAND, TransportError::NoDevice},
        {ERROR_FILE_NOT_FOUND, TransportError::NoDevice},
        {kErrorNoSuchDevice, TransportError::NoDevice},
        {ERROR_NO_SUCH_DEVINST, TransportError::NoDevice},
        {ERROR_ACCESS_DENIED, TransportError::Busy},
        {ERROR_SHARING_VIOLATION, TransportError::Busy},
        {ERROR_NOT_ENOUGH_MEMORY, TransportError::NoMemory},
        {ERROR_OUTOFMEMORY, TransportError::NoMemory},
        {ERROR_INSUFFICIENT_BUFFER, TransportError::Overflow},
        {ERROR_MORE_DATA, TransportError::Overflow},
        {ERROR_IO_DEVICE, TransportError::Io},
        {ERROR_IO_INCOMPLETE, TransportError::Io},
        {ERROR_IO_PENDING, TransportError::Io},
        {ERROR_OPERATION_ABORTED, TransportError::Io},
        {ERROR_INVALID_HANDLE, TransportError::Other},
        {ERROR_INVALID_PARAMETER, TransportError::Other},
        {ERROR_NOT_FOUND, TransportError::Other},
    };
    // EXPECT rather than ASSERT lets every row be checked in one run, so all mismatching codes are
    // reported together.
    for (const auto& [error, expected] : cases) {
        // The streamed code names the failing row, since the table itself carries no labels.
        EXPECT_EQ(toTransportError(error), expected) << "Win32 error " << error;
    }
}

}  // namespace
}  // namespace qv8dfu::winusb
