// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WinUsbSession.h"
#include "qv8dfu/UsbDfu.h"
#include "qv8dfu/winusb/UsbLocation.h"

namespace qv8dfu::winusb {

// A DFU device interface that an enumeration found, shared by the transport and the device's connection.
struct AttachedDevice {
    // What the enumeration read; the same for as long as the record lives.
    const std::wstring path;        // the device interface, for CreateFileW
    const std::wstring instanceId;  // the device node, for the presence check
    const std::optional<std::uint64_t> arrival;
    const std::optional<UsbLocation> location;

    // Read once, by the transport: the device's descriptors do not change while it stays attached, and
    // reading them again would need the device open, which it may not be free to be.
    std::optional<std::array<std::uint8_t, usb::kDeviceDescriptorLength>> deviceDescriptor;
    std::optional<std::vector<std::uint8_t>> configuration;
    // The session of the device's connection while there is one, used by the transport's reads.
    std::weak_ptr<WinUsbSession> session;

    // Set once the device has been seen gone; it never comes back under this record.
    std::atomic<bool> departed{false};

    // Whether the device has left: seen so before, or the system no longer has its device node. Asks
    // the device nothing.
    bool hasLeft(WinUsbSystem& system) {
        if (!departed && system.locateDevNode(instanceId) == ERROR_NO_SUCH_DEVINST) {
            departed = true;
        }
        return departed;
    }
};

}  // namespace qv8dfu::winusb
