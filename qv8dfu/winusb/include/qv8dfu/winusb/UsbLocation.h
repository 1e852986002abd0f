// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv8dfu::winusb {

// Where a USB device is plugged in, read from the system's location paths of its device, such as
// "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)#USB(2)": the root hub ("PCIROOT(0)#PCI(1400)#USBROOT(0)", the
// host controller's own location and its root hub) and the hub ports from the root hub down (4, 2).
struct UsbLocation {
    std::wstring rootHub;
    std::vector<std::uint8_t> ports;

    friend auto operator<=>(const UsbLocation&, const UsbLocation&) = default;
};

// The USB location of one location path: the root hub, then at least one "USB(port)", and at the end at
// most one "USBMI(interface)" (the function of a composite device, which sits on its device's port).
// Nothing for a path of another form.
std::optional<UsbLocation> usbLocationOf(const std::wstring& locationPath);

// The first of a device's location paths that names a USB location.
std::optional<UsbLocation> usbLocationOf(const std::vector<std::wstring>& locationPaths);

// The root hub of a root hub's own location path ("...#USBROOT(0)"), nothing for any other path.
std::optional<std::wstring> rootHubOf(const std::wstring& locationPath);

// "BUS-PORT.PORT...", as the kernel names USB devices: bus 1 with ports 4, 2 is "1-4.2".
std::string portPathText(unsigned bus, const std::vector<std::uint8_t>& ports);

}  // namespace qv8dfu::winusb
