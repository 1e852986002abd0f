// SPDX-License-Identifier: MIT
#include "WebUsbConnection.h"

#include "BrowserUsb.h"

namespace qv8dfu::webusb {

// Opens, then claims; when the claim fails the device is closed again, so a failed open holds
// nothing, and connection is set only once both steps have succeeded.
TransportError WebUsbConnection::open(DeviceKey device, std::uint8_t interfaceNumber,
                                      std::unique_ptr<Connection>& connection) {
    if (const TransportError opened = webusb::open(device); opened != TransportError::None) {
        return opened;
    }
    if (const TransportError claimed = claim(device, interfaceNumber); claimed != TransportError::None) {
        webusb::close(device);
        return claimed;
    }
    connection.reset(new WebUsbConnection(device, interfaceNumber));
    return TransportError::None;
}

WebUsbConnection::WebUsbConnection(DeviceKey device, std::uint8_t interfaceNumber)
    : device_(device), interfaceNumber_(interfaceNumber) {}

WebUsbConnection::~WebUsbConnection() {
    // Releases and closes as close() does; on a connection closed already, open_ is false and this
    // does nothing.
    close();
}

TransferResult WebUsbConnection::controlTransfer(const SetupPacket& setup, std::span<std::uint8_t> data) {
    // The buffer must match wLength exactly, a 6-byte span for a wLength of 6; a closed connection
    // or a mismatch gives Other without asking the browser.
    if (!open_ || data.size() != setup.wLength) {
        return {TransportError::Other, 0};
    }
    // A device seen leaving fails at once, without asking the browser.
    if (gone()) {
        return {TransportError::NoDevice, 0};
    }
    return control(device_, setup, data, kControlTransferTimeout);
}

TransportError WebUsbConnection::close() {
    if (!open_) {
        return TransportError::None;
    }
    // Cleared first, so a second close(), or the destructor after it, returns None at once even
    // when this close fails.
    open_ = false;
    const TransportError released = release(device_, interfaceNumber_);
    // Closing runs even when the release failed, so the device is not left open.
    const TransportError closed = webusb::close(device_);
    // A device that has gone has released everything with it.
    if (released != TransportError::None && released != TransportError::NoDevice) {
        return released;
    }
    // NoDevice from closing counts as success, since a device that has left is closed already.
    return closed == TransportError::NoDevice ? TransportError::None : closed;
}

bool WebUsbConnection::gone() const {
    return isGone(device_);
}

}  // namespace qv8dfu::webusb
