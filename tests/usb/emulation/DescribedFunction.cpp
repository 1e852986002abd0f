// SPDX-License-Identifier: MIT
#include "DescribedFunction.h"

#include <algorithm>

namespace vondrel::usbemu {
namespace {

using namespace qv8dfu::usb;

std::uint8_t low(std::uint16_t value) {
    return static_cast<std::uint8_t>(value & 0xFFu);
}
std::uint8_t high(std::uint16_t value) {
    return static_cast<std::uint8_t>(value >> 8);
}

// Each character becomes one UTF-16LE code unit with a zero high byte, so only ASCII text comes
// out right; "DFU", for example, gives length byte 2 + 2 * 3 = 8.
std::vector<std::uint8_t> stringDescriptor(const std::string& text) {
    std::vector<std::uint8_t> descriptor{static_cast<std::uint8_t>(2 + 2 * text.size()), STRING_DESCRIPTOR};
    for (char c : text) {
        descriptor.push_back(static_cast<std::uint8_t>(c));
        descriptor.push_back(0);
    }
    return descriptor;
}

}  // namespace

DescribedFunction::DescribedFunction(std::vector<std::uint8_t> descriptors,
                                     std::map<std::uint8_t, std::string> strings)
    : descriptors_(std::move(descriptors)), strings_(std::move(strings)) {}

ControlReply DescribedFunction::control(const SetupPacket& setup, std::span<const std::uint8_t> dataOut) {
    // Bits 6..5 of bmRequestType hold the request type: 0x21 gives 1 (class), while 0x80 gives 0
    // (standard).
    const unsigned type = (setup.bmRequestType >> 5) & 0x03u;
    if (type == 1) {
        return classRequest(setup, dataOut);
    }
    if (type == 0 && setup.bRequest == GET_DESCRIPTOR && setup.deviceToHost()) {
        return getDescriptor(setup);
    }
    // Every other standard request, host-to-device GET_DESCRIPTOR and every vendor request stall.
    return ControlReply::stall();
}

ControlReply DescribedFunction::getDescriptor(const SetupPacket& setup) const {
    // wValue carries the descriptor type in its high byte and the index in its low byte: 0x0302
    // asks for string 2.
    const std::uint8_t kind = high(setup.wValue);
    const std::uint8_t index = low(setup.wValue);
    std::vector<std::uint8_t> descriptor;
    if (kind == DEVICE_DESCRIPTOR) {
        // Relies on descriptors_ holding at least kDeviceDescriptorLength bytes, with the device
        // descriptor first.
        descriptor.assign(descriptors_.begin(), descriptors_.begin() + kDeviceDescriptorLength);
    } else if (kind == CONFIGURATION_DESCRIPTOR && index == 0) {
        // Only configuration 0 exists, and the rest of descriptors_ is the whole configuration
        // with its interface and functional descriptors.
        descriptor.assign(descriptors_.begin() + kDeviceDescriptorLength, descriptors_.end());
    } else if (kind == STRING_DESCRIPTOR && index == 0) {
        descriptor = {4, STRING_DESCRIPTOR, low(kLanguageEnglishUs), high(kLanguageEnglishUs)};
    } else if (const auto text = strings_.find(index); kind == STRING_DESCRIPTOR && text != strings_.end()) {
        descriptor = stringDescriptor(text->second);
    } else {
        return ControlReply::stall();
    }
    // Never padded, only cut: a host that asks for 9 bytes of the configuration gets its header
    // alone, wTotalLength included.
    descriptor.resize(std::min<std::size_t>(descriptor.size(), setup.wLength));
    return ControlReply::complete(std::move(descriptor));
}

std::vector<std::uint8_t> dfuModeDescriptors(std::uint16_t vendorId, std::uint16_t productId) {
    // Multi-byte fields are little-endian, so bcdUSB 0x0200 is 0x00, 0x02, and 27 is the three
    // 9-byte descriptors after the device descriptor.
    return {
        // device descriptor: USB 2.0, class per interface, EP0 packet size 64, iProduct 1, one configuration
        18, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 64, low(vendorId), high(vendorId), low(productId),
        high(productId), 0x00, 0x01, 0, 1, 0, 1,
        // configuration descriptor: 27 bytes in all, one interface, value 1, bus-powered, 100 mA
        9, 0x02, 27, 0, 1, 1, 0, 0x80, 50,
        // interface 0: DFU (FEh / 01h), DFU mode protocol (02h), no endpoints, iInterface 2
        9, 0x04, 0, 0, 0, 0xFE, 0x01, 0x02, 2,
        // DFU functional descriptor: can download and upload, detach timeout 255 ms, transfer size 8,
        // DFU version 1.0
        9, 0x21, 0x03, 0xFF, 0x00, 0x08, 0x00, 0x00, 0x01};
}

}  // namespace vondrel::usbemu
