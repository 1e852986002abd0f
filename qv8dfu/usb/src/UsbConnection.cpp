// SPDX-License-Identifier: MIT
#include "UsbConnection.h"

#include "qv8dfu/usb/LibusbErrors.h"

namespace qv8dfu::usb {

TransportError UsbConnection::open(libusb_device* device, std::uint8_t interfaceNumber,
                                   DepartureMarks::Mark departure, std::unique_ptr<Connection>& connection) {
    libusb_device_handle* raw = nullptr;
    if (const int result = libusb_open(device, &raw); result != LIBUSB_SUCCESS) {
        return toTransportError(result);
    }
    HandlePtr handle(raw);
    // Not every platform can detach kernel drivers; where it cannot, the claim below says whether the
    // interface is free.
    libusb_set_auto_detach_kernel_driver(handle.get(), 1);
    if (const int result = libusb_claim_interface(handle.get(), interfaceNumber); result != LIBUSB_SUCCESS) {
        return toTransportError(result);
    }
    connection.reset(new UsbConnection(std::move(handle), interfaceNumber, std::move(departure)));
    return TransportError::None;
}

UsbConnection::UsbConnection(HandlePtr handle, std::uint8_t interfaceNumber, DepartureMarks::Mark departure)
    : handle_(std::move(handle)), interfaceNumber_(interfaceNumber), departure_(std::move(departure)) {}

UsbConnection::~UsbConnection() {
    close();
}

TransferResult UsbConnection::controlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data) {
    if (!handle_ || data.size() != setup.wLength) {
        return {TransportError::Other, 0};
    }
    // A device seen leaving fails at once, without waiting for the bus to say so.
    if (gone()) {
        return {TransportError::NoDevice, 0};
    }
    const int result = libusb_control_transfer(handle_.get(), setup.bmRequestType, setup.bRequest,
                                               setup.wValue, setup.wIndex, data.data(), setup.wLength,
                                               static_cast<unsigned>(kControlTransferTimeout.count()));
    if (result < 0) {
        return {toTransportError(result), 0};
    }
    return {TransportError::None, static_cast<std::size_t>(result)};
}

TransportError UsbConnection::close() {
    if (!handle_) {
        return TransportError::None;
    }
    const TransportError released =
        toTransportError(libusb_release_interface(handle_.get(), interfaceNumber_));
    handle_.reset();
    // A device that has gone has released everything with it.
    return released == TransportError::NoDevice ? TransportError::None : released;
}

}  // namespace qv8dfu::usb
