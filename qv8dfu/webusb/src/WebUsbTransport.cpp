// SPDX-License-Identifier: MIT
#include "qv8dfu/webusb/WebUsbTransport.h"

#include <algorithm>

#include "BrowserUsb.h"
#include "WebUsbConnection.h"

namespace qv8dfu::webusb {
namespace {

// The longest descriptor there can be with a one-byte bLength; a configuration gives its whole length
// in its first nine bytes.
constexpr std::size_t kMaxStringDescriptor = 255;
// Nine bytes reach wTotalLength, at bytes 2 and 3 of the configuration descriptor.
constexpr std::size_t kConfigurationHeaderLength = 9;

// Reads descriptor `type` number `index` from the device, at most length bytes. The device is opened
// for the request when no connection holds it open, and closed again afterwards.
TransportError readDescriptor(DeviceKey device, std::uint8_t type, std::uint8_t index,
                              std::uint16_t languageId, std::size_t length,
                              std::vector<std::uint8_t>& descriptor) {
    // Whether the device was already open decides the close: a device held open by a connection
    // stays open after the read, any other is closed again.
    const bool wasOpen = isOpen(device);
    if (!wasOpen) {
        if (const TransportError opened = open(device); opened != TransportError::None) {
            return opened;
        }
    }
    SetupPacket setup;
    setup.bmRequestType = usb::kRequestTypeStandardDeviceIn;
    setup.bRequest = usb::GET_DESCRIPTOR;
    // The descriptor type goes in the high byte of wValue and the index in the low byte: type 2
    // with index 0 gives 0x0200.
    setup.wValue = static_cast<std::uint16_t>(type << 8 | index);
    setup.wIndex = languageId;
    setup.wLength = static_cast<std::uint16_t>(length);
    // Zero-filled to the full requested length; after the transfer it shrinks to the bytes that
    // came, which is none on error.
    descriptor.assign(length, 0);
    const TransferResult result = control(device, setup, descriptor, kControlTransferTimeout);
    descriptor.resize(result.transferred);
    if (!wasOpen) {
        // The close result is dropped; the caller gets the transfer's error.
        close(device);
    }
    return result.error;
}

}  // namespace

WebUsbTransport::~WebUsbTransport() {
    // Stops the browser's notifications before the object goes, since the browser's side holds
    // this object as its context.
    stopHotplug();
}

TransportError WebUsbTransport::enumerate(std::vector<DeviceKey>& devices) {
    if (const TransportError error = list(devices); error != TransportError::None) {
        return error;
    }
    // A device that has left never comes back under its key: its descriptors go.
    std::erase_if(described_, [&devices](const auto& entry) {
        return std::find(devices.begin(), devices.end(), entry.first) == devices.end();
    });
    return TransportError::None;
}

// Returns the cached descriptors, reading and caching them on first use; found points into a
// std::map node, so it stays valid until enumerate erases that entry.
TransportError WebUsbTransport::described(DeviceKey device, const Described*& found) {
    if (const auto known = described_.find(device); known != described_.end()) {
        found = &known->second;
        return TransportError::None;
    }
    if (isGone(device)) {
        return TransportError::NoDevice;
    }
    std::vector<std::uint8_t> bytes;
    if (const TransportError error =
            readDescriptor(device, usb::DEVICE_DESCRIPTOR, 0, 0, usb::kDeviceDescriptorLength, bytes);
        error != TransportError::None) {
        return error;
    }
    // A short device descriptor is an I/O error and nothing is cached, so the next call reads it
    // again.
    if (bytes.size() != usb::kDeviceDescriptorLength) {
        return TransportError::Io;
    }
    Described read;
    std::copy(bytes.begin(), bytes.end(), read.device.begin());
    if (const TransportError error =
            readDescriptor(device, usb::CONFIGURATION_DESCRIPTOR, 0, 0, kConfigurationHeaderLength, bytes);
        error != TransportError::None) {
        return error;
    }
    if (bytes.size() != kConfigurationHeaderLength) {
        return TransportError::Io;
    }
    // wTotalLength is little-endian: bytes 0x22 and 0x01 give 0x0122, a 290-byte configuration.
    const std::size_t totalLength = bytes[2] | static_cast<std::size_t>(bytes[3]) << 8;
    // The whole configuration comes in one request of totalLength bytes and is kept at however
    // many bytes the device returned.
    if (const TransportError error =
            readDescriptor(device, usb::CONFIGURATION_DESCRIPTOR, 0, 0, totalLength, read.configuration);
        error != TransportError::None) {
        return error;
    }
    // Stored only after all three reads have succeeded; a failure in any of them leaves no entry.
    found = &described_.emplace(device, std::move(read)).first->second;
    return TransportError::None;
}

TransportError WebUsbTransport::deviceDescriptor(DeviceKey device, std::array<std::uint8_t, 18>& descriptor) {
    const Described* known = nullptr;
    if (const TransportError error = described(device, known); error != TransportError::None) {
        return error;
    }
    descriptor = known->device;
    return TransportError::None;
}

TransportError WebUsbTransport::configurationDescriptor(DeviceKey device,
                                                        std::vector<std::uint8_t>& descriptor) {
    const Described* known = nullptr;
    if (const TransportError error = described(device, known); error != TransportError::None) {
        return error;
    }
    descriptor = known->configuration;
    return TransportError::None;
}

TransportError WebUsbTransport::stringDescriptor(DeviceKey device, std::uint8_t index,
                                                 std::uint16_t languageId,
                                                 std::vector<std::uint8_t>& descriptor) {
    // String descriptors are never cached: each call asks the device, with room for the longest
    // descriptor there can be.
    if (isGone(device)) {
        return TransportError::NoDevice;
    }
    return readDescriptor(device, usb::STRING_DESCRIPTOR, index, languageId, kMaxStringDescriptor,
                          descriptor);
}

TransportError WebUsbTransport::portPath(DeviceKey, std::string&) {
    // Gives Other for every key and leaves the path untouched.
    return TransportError::Other;
}

TransportError WebUsbTransport::open(DeviceKey device, std::uint8_t interfaceNumber,
                                     std::unique_ptr<Connection>& connection) {
    return WebUsbConnection::open(device, interfaceNumber, connection);
}

TransportError WebUsbTransport::startHotplug(HotplugCallback onChange) {
    // The callback is stored before watch starts, so a notification that comes at once finds it
    // set.
    onChange_ = std::move(onChange);
    watch(&WebUsbTransport::onBrowserChange, this);
    return TransportError::None;
}

void WebUsbTransport::stopHotplug() {
    // Watching stops before the callback is cleared, so the browser never calls into an empty
    // onChange_.
    watch(nullptr, nullptr);
    onChange_ = nullptr;
}

void WebUsbTransport::onBrowserChange(void* transport, int arrived) {
    // The transport pointer is the this that startHotplug gave to watch; arrived is nonzero for an
    // arrival and zero for a device that left.
    static_cast<WebUsbTransport*>(transport)->onChange_(arrived != 0 ? HotplugEvent::Arrived
                                                                     : HotplugEvent::Left);
}

}  // namespace qv8dfu::webusb

namespace qv8dfu {

// Only one of the two is set: the transport when the page has WebUSB, the failure message
// otherwise.
TransportChoice makeWebUsbTransport() {
    TransportChoice start;
    if (webusb::available()) {
        start.transport = std::make_unique<webusb::WebUsbTransport>();
    } else {
        start.failure =
            "this browser offers no WebUSB: open the page in a Chromium-based browser, from an https:// "
            "or http://localhost address";
    }
    return start;
}

}  // namespace qv8dfu
