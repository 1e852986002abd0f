// SPDX-License-Identifier: MIT
#include "WinUsbConnection.h"

#include "qv8dfu/winusb/WinUsbErrors.h"

namespace qv8dfu::winusb {

WinUsbConnection::WinUsbConnection(std::shared_ptr<WinUsbSystem> system,
                                   std::shared_ptr<AttachedDevice> device,
                                   std::shared_ptr<WinUsbSession> session)
    : system_(std::move(system)), device_(std::move(device)), session_(std::move(session)) {}

WinUsbConnection::~WinUsbConnection() {
    close();
}

TransferResult WinUsbConnection::controlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data) {
    if (data.size() != setup.wLength) {
        return {TransportError::Other, 0};
    }
    // A device seen leaving fails at once. Only the mark is read here: asking the system before every
    // request would slow every block down, and the transfer itself says when the device has gone.
    if (device_->departed) {
        return {TransportError::NoDevice, 0};
    }
    const WINUSB_SETUP_PACKET packet{setup.bmRequestType, setup.bRequest, setup.wValue, setup.wIndex,
                                     setup.wLength};
    ULONG transferred = 0;
    const TransportError error =
        toTransportError(session_->whileOpen([&](WinUsbSystem& system, WINUSB_INTERFACE_HANDLE usb) {
            return system.winUsbControlTransfer(usb, packet, data, transferred);
        }));
    if (error == TransportError::NoDevice) {
        device_->departed = true;
    }
    return {error, error == TransportError::None ? static_cast<std::size_t>(transferred) : 0};
}

TransportError WinUsbConnection::close() {
    const TransportError closed = toTransportError(session_->close());
    // A device that has gone has taken everything with it.
    return closed == TransportError::NoDevice || device_->departed ? TransportError::None : closed;
}

}  // namespace qv8dfu::winusb
