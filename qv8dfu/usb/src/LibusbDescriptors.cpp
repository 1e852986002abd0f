// SPDX-License-Identifier: MIT
#include "LibusbDescriptors.h"

#include <algorithm>
#include <span>

#include "qv8dfu/UsbDfu.h"

namespace qv8dfu::usb {
namespace {

// Little-endian, as USB sends it: 0x0200 becomes 0x00 then 0x02.
void append16(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFFu));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A descriptor longer than its standard size is valid: the next one starts bLength bytes after its
// start. libusb hands over only the standard fields, so the bytes beyond them, unknown to it, are given
// as zeros: the descriptor keeps its length and the walk by bLength stays in step.
void padToOwnLength(std::vector<std::uint8_t>& bytes, std::size_t start) {
    // For example, an interface with bLength 10 has 9 bytes written, so one zero is added; a
    // bLength smaller than the bytes written removes nothing.
    const std::size_t length = bytes[start];
    if (bytes.size() - start < length) {
        bytes.resize(start + length, 0);
    }
}

void appendExtra(std::vector<std::uint8_t>& bytes, const unsigned char* extra, int length) {
    // extra holds the descriptors libusb did not parse, such as class-specific ones, and they are
    // copied byte for byte after the standard fields.
    if (extra != nullptr && length > 0) {
        const std::span<const unsigned char> block(extra, static_cast<std::size_t>(length));
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
}

void appendEndpoint(std::vector<std::uint8_t>& bytes, const libusb_endpoint_descriptor& endpoint) {
    const std::size_t start = bytes.size();
    bytes.push_back(endpoint.bLength);
    bytes.push_back(endpoint.bDescriptorType);
    bytes.push_back(endpoint.bEndpointAddress);
    bytes.push_back(endpoint.bmAttributes);
    append16(bytes, endpoint.wMaxPacketSize);
    bytes.push_back(endpoint.bInterval);
    // Audio endpoints carry two more bytes.
    if (endpoint.bLength >= 9) {
        bytes.push_back(endpoint.bRefresh);
        bytes.push_back(endpoint.bSynchAddress);
    }
    // Padding comes before the extra bytes, so they start exactly bLength bytes after this
    // descriptor's start.
    padToOwnLength(bytes, start);
    appendExtra(bytes, endpoint.extra, endpoint.extra_length);
}

void appendInterface(std::vector<std::uint8_t>& bytes, const libusb_interface_descriptor& setting) {
    const std::size_t start = bytes.size();
    bytes.push_back(setting.bLength);
    bytes.push_back(setting.bDescriptorType);
    bytes.push_back(setting.bInterfaceNumber);
    bytes.push_back(setting.bAlternateSetting);
    bytes.push_back(setting.bNumEndpoints);
    bytes.push_back(setting.bInterfaceClass);
    bytes.push_back(setting.bInterfaceSubClass);
    bytes.push_back(setting.bInterfaceProtocol);
    bytes.push_back(setting.iInterface);
    padToOwnLength(bytes, start);
    appendExtra(bytes, setting.extra, setting.extra_length);
    // A null endpoint array gives an empty span, so the loop adds nothing even if bNumEndpoints is
    // not zero.
    for (const libusb_endpoint_descriptor& endpoint :
         std::span(setting.endpoint, setting.endpoint != nullptr ? setting.bNumEndpoints : 0u)) {
        appendEndpoint(bytes, endpoint);
    }
}

}  // namespace

std::array<std::uint8_t, 18> deviceDescriptorBytes(const libusb_device_descriptor& d) {
    // The pushes below give exactly 2+2+4+2+2+2+4 = 18 bytes, so copy_n never reads past the
    // vector whatever bLength says.
    std::vector<std::uint8_t> bytes{d.bLength, d.bDescriptorType};
    append16(bytes, d.bcdUSB);
    bytes.insert(bytes.end(), {d.bDeviceClass, d.bDeviceSubClass, d.bDeviceProtocol, d.bMaxPacketSize0});
    append16(bytes, d.idVendor);
    append16(bytes, d.idProduct);
    append16(bytes, d.bcdDevice);
    bytes.insert(bytes.end(), {d.iManufacturer, d.iProduct, d.iSerialNumber, d.bNumConfigurations});
    std::array<std::uint8_t, 18> descriptor{};
    std::copy_n(bytes.begin(), descriptor.size(), descriptor.begin());
    return descriptor;
}

std::vector<std::uint8_t> configurationBytes(const libusb_config_descriptor& config) {
    std::vector<std::uint8_t> bytes{config.bLength, config.bDescriptorType};
    // wTotalLength is copied as libusb reports it, not recomputed from the bytes assembled here.
    append16(bytes, config.wTotalLength);
    bytes.insert(bytes.end(), {config.bNumInterfaces, config.bConfigurationValue, config.iConfiguration,
                               config.bmAttributes, config.MaxPower});
    // The header written is 9 bytes; a larger bLength is zero-filled before the extras follow.
    padToOwnLength(bytes, 0);
    appendExtra(bytes, config.extra, config.extra_length);
    for (const libusb_interface& interface :
         std::span(config.interface, config.interface != nullptr ? config.bNumInterfaces : 0u)) {
        // Every alternate setting is emitted in libusb's order, each followed by its own extras
        // and endpoints.
        for (const libusb_interface_descriptor& setting :
             std::span(interface.altsetting, static_cast<std::size_t>(interface.num_altsetting))) {
            appendInterface(bytes, setting);
        }
    }
    return bytes;
}

}  // namespace qv8dfu::usb
