// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

// The USB and DFU 1.0 wire values that both ends use: the library encodes its requests with them, the
// simulated loader decodes them. One place, so that the two cannot drift apart.
namespace qv8dfu {

// The eight bytes of a USB control request's setup stage, as they go on the wire.
struct SetupPacket {
    std::uint8_t bmRequestType = 0;  // bit 7 set: device to host
    std::uint8_t bRequest = 0;
    std::uint16_t wValue = 0;
    std::uint16_t wIndex = 0;
    std::uint16_t wLength = 0;

    bool deviceToHost() const { return (bmRequestType & 0x80u) != 0; }
};

namespace usb {

// Standard requests and descriptor types (USB 2.0, sections 9.4 and 9.6).
inline constexpr std::uint8_t kRequestTypeStandardDeviceIn = 0x80;
inline constexpr std::uint8_t GET_DESCRIPTOR = 0x06;
inline constexpr std::uint8_t DEVICE_DESCRIPTOR = 0x01;
inline constexpr std::uint8_t CONFIGURATION_DESCRIPTOR = 0x02;
inline constexpr std::uint8_t STRING_DESCRIPTOR = 0x03;
inline constexpr std::uint8_t INTERFACE_DESCRIPTOR = 0x04;
inline constexpr std::uint8_t kDeviceDescriptorLength = 18;

// The language of the strings when a device lists none: English (United States).
inline constexpr std::uint16_t kLanguageEnglishUs = 0x0409;

}  // namespace usb

namespace dfu {

// Class requests (USB DFU 1.0, section 3, table 3.2), sent to the DFU interface (wIndex).
inline constexpr std::uint8_t DFU_DETACH = 0;
inline constexpr std::uint8_t DFU_DNLOAD = 1;
inline constexpr std::uint8_t DFU_UPLOAD = 2;
inline constexpr std::uint8_t DFU_GETSTATUS = 3;
inline constexpr std::uint8_t DFU_CLRSTATUS = 4;
inline constexpr std::uint8_t DFU_GETSTATE = 5;
inline constexpr std::uint8_t DFU_ABORT = 6;

// bmRequestType of a class request to an interface: host to device, and device to host.
inline constexpr std::uint8_t kRequestTypeOut = 0x21;
inline constexpr std::uint8_t kRequestTypeIn = 0xA1;

// The interface that a device in DFU mode offers (USB DFU 1.0, section 4.2.3).
inline constexpr std::uint8_t kInterfaceClass = 0xFE;     // application specific
inline constexpr std::uint8_t kInterfaceSubClass = 0x01;  // device firmware upgrade
inline constexpr std::uint8_t kInterfaceProtocolDfuMode = 0x02;
inline constexpr std::uint8_t FUNCTIONAL_DESCRIPTOR = 0x21;

// The length of the DFU_GETSTATUS answer.
inline constexpr std::uint16_t kStatusLength = 6;

}  // namespace dfu
}  // namespace qv8dfu
