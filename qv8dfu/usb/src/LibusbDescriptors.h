// SPDX-License-Identifier: MIT
#pragma once

#include <libusb.h>

#include <array>
#include <cstdint>
#include <vector>

// libusb hands descriptors over parsed into structures with host-order fields; the library above the
// transport reads them as the bytes the device sent. These put the bytes back together.
namespace qv8dfu::usb {

// The 18-byte USB standard device descriptor (USB 2.0, section 9.6.1).
std::array<std::uint8_t, 18> deviceDescriptorBytes(const libusb_device_descriptor& descriptor);

// The configuration descriptor followed by everything that came with it, in the device's order: each
// interface descriptor with its class-specific (for DFU: functional) descriptors, then its endpoints.
// Each descriptor keeps its own bLength; bytes beyond the standard fields, which libusb does not hand
// over, are zeros.
std::vector<std::uint8_t> configurationBytes(const libusb_config_descriptor& config);

}  // namespace qv8dfu::usb
