// SPDX-License-Identifier: MIT
#include "qv8dfu/Descriptors.h"

#include "qv8dfu/UsbDfu.h"

namespace qv8dfu {
namespace {

// bLength and bDescriptorType of a string descriptor are followed by 16-bit code units.
bool isStringDescriptor(std::span<const std::uint8_t> descriptor) {
    return descriptor.size() >= 2 && descriptor[0] <= descriptor.size() && descriptor[0] >= 2 &&
           descriptor[0] % 2 == 0 && descriptor[1] == usb::STRING_DESCRIPTOR;
}

std::uint16_t codeUnit(std::span<const std::uint8_t> descriptor, std::size_t unit) {
    std::size_t at = 2 + 2 * unit;
    return static_cast<std::uint16_t>(descriptor[at] | descriptor[at + 1] << 8);
}

bool isHighSurrogate(std::uint16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(std::uint16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::optional<std::uint8_t> findDfuInterface(std::span<const std::uint8_t> configuration) {
    // Configuration descriptor: bLength, bDescriptorType 2, wTotalLength, ... (9 bytes by the standard).
    // Interface descriptor: bLength, bDescriptorType 4, bInterfaceNumber, bAlternateSetting,
    // bNumEndpoints, bInterfaceClass, bInterfaceSubClass, ... (9 bytes by the standard).
    // A descriptor may be longer than its standard size: the bytes it adds are not looked at, and the
    // next descriptor starts where its own bLength says. One shorter than its standard size is invalid:
    // a short configuration descriptor makes the whole configuration malformed, a short interface
    // descriptor is passed over.
    constexpr std::size_t kConfigurationLength = 9;
    constexpr std::size_t kInterfaceLength = 9;
    if (configuration.size() < kConfigurationLength || configuration[0] < kConfigurationLength ||
        configuration[1] != usb::CONFIGURATION_DESCRIPTOR) {
        return std::nullopt;
    }
    std::size_t at = 0;
    while (at + 2 <= configuration.size()) {
        const std::size_t length = configuration[at];
        if (length < 2 || at + length > configuration.size()) {
            return std::nullopt;
        }
        if (configuration[at + 1] == usb::INTERFACE_DESCRIPTOR && length >= kInterfaceLength &&
            configuration[at + 5] == dfu::kInterfaceClass &&
            configuration[at + 6] == dfu::kInterfaceSubClass) {
            return configuration[at + 2];
        }
        at += length;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> firstLanguage(std::span<const std::uint8_t> languageTable) {
    if (!isStringDescriptor(languageTable) || languageTable[0] < 4) {
        return std::nullopt;
    }
    return codeUnit(languageTable, 0);
}

std::optional<std::string> stringText(std::span<const std::uint8_t> descriptor) {
    if (!isStringDescriptor(descriptor)) {
        return std::nullopt;
    }
    std::size_t units = (descriptor[0] - 2u) / 2u;
    std::string text;
    text.reserve(units);
    for (std::size_t unit = 0; unit < units; ++unit) {
        std::uint16_t value = codeUnit(descriptor, unit);
        if (isHighSurrogate(value) && unit + 1 < units && isLowSurrogate(codeUnit(descriptor, unit + 1))) {
            ++unit;
        }
        text.push_back(value <= 0xFF ? static_cast<char>(value) : '?');
    }
    return text;
}

}  // namespace qv8dfu
