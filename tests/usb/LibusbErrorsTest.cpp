// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include <libusb.h>

#include "qv8dfu/usb/LibusbErrors.h"

namespace qv8dfu::usb {
namespace {

// Every libusb error lands on the transport error that the library turns into its documented code.
TEST(LibusbErrors, EachLibusbErrorMapsToItsTransportError) {
    // The table pairs raw libusb results with the transport error expected for each; a positive
    // value such as 5 counts as success, as a transfer's byte count would, interrupted calls share
    // Io with I/O errors, and not-found, invalid-param, not-supported and other all fall to Other.
    const std::vector<std::pair<int, TransportError>> cases = {
        {LIBUSB_SUCCESS, TransportError::None},
        {5, TransportError::None},  // a transfer's byte count
        {LIBUSB_ERROR_NO_DEVICE, TransportError::NoDevice},
        {LIBUSB_ERROR_ACCESS, TransportError::AccessDenied},
        {LIBUSB_ERROR_BUSY, TransportError::Busy},
        {LIBUSB_ERROR_PIPE, TransportError::Stall},
        {LIBUSB_ERROR_TIMEOUT, TransportError::Timeout},
        {LIBUSB_ERROR_IO, TransportError::Io},
        {LIBUSB_ERROR_INTERRUPTED, TransportError::Io},
        {LIBUSB_ERROR_OVERFLOW, TransportError::Overflow},
        {LIBUSB_ERROR_NO_MEM, TransportError::NoMemory},
        {LIBUSB_ERROR_NOT_FOUND, TransportError::Other},
        {LIBUSB_ERROR_INVALID_PARAM, TransportError::Other},
        {LIBUSB_ERROR_NOT_SUPPORTED, TransportError::Other},
        {LIBUSB_ERROR_OTHER, TransportError::Other},
    };
    for (const auto& [libusbResult, expected] : cases) {
        // The libusb name is streamed after the check, so a failing case shows which input broke.
        EXPECT_EQ(toTransportError(libusbResult), expected) << libusb_error_name(libusbResult);
    }
}

}  // namespace
}  // namespace qv8dfu::usb
