// SPDX-License-Identifier: MIT
#include "device/DeviceInformation.h"

#include <algorithm>
#include <array>
#include <span>

#include "device/LoaderFacts.h"

namespace device {
namespace {

// The 8 bytes of the DeviceInfoBlock.
struct DeviceInfoBlock {
    std::uint16_t productAddress;
    std::uint8_t productLength;
    std::uint16_t versionAddress;
    std::uint8_t versionLength;
    std::uint8_t flashKb;
};

DeviceInfoBlock decode(const std::array<std::uint8_t, kBlockSize>& bytes) {
    // Addresses are stored high byte first.
    return {static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]), bytes[2],
            static_cast<std::uint16_t>(bytes[3] << 8 | bytes[4]), bytes[5], bytes[6]};
}

// Reads exactly length bytes from the device, 8 at a time; the text ends at the first zero byte.
std::optional<std::string> readString(DeviceSession& session, std::uint16_t address, std::uint8_t length) {
    // One byte longer than the longest string, so the text always ends at a zero byte.
    std::array<char, kLongestDeviceString + 1> text{};
    std::size_t offset = 0;
    for (std::size_t remaining = length; remaining > 0;) {
        std::array<std::uint8_t, kBlockSize> chunk{};
        auto chunkLength = static_cast<std::uint32_t>(std::min<std::size_t>(kBlockSize, remaining));
        if (!session.upload(std::span(chunk).first(chunkLength), address)) {
            return std::nullopt;
        }
        std::copy_n(chunk.begin(), chunkLength, text.begin() + static_cast<std::ptrdiff_t>(offset));
        address = static_cast<std::uint16_t>(address + chunkLength);  // wraps from 0xFFFF to 0x0000
        offset += chunkLength;
        remaining -= chunkLength;
    }
    return std::string(text.data());
}

}  // namespace

bool DeviceInformation::flashSizeDefaulted() const {
    return reportedFlashKb && (*reportedFlashKb < kSmallestFlashKb || *reportedFlashKb > kLargestFlashKb);
}

unsigned DeviceInformation::flashKb() const {
    return !reportedFlashKb || flashSizeDefaulted() ? kDefaultFlashKb : *reportedFlashKb;
}

DeviceInformation ReadDeviceInfo(DeviceSession& session) {
    DeviceInformation information;
    std::array<std::uint8_t, kBlockSize> blockBytes{};
    if (!session.upload(blockBytes, kDeviceInfoBlockAddress)) {
        return information;
    }
    const DeviceInfoBlock block = decode(blockBytes);
    information.product = readString(session, block.productAddress, block.productLength);
    if (!information.product) {
        return information;
    }
    information.version = readString(session, block.versionAddress, block.versionLength);
    if (information.version) {
        information.reportedFlashKb = block.flashKb;
    }
    return information;
}

}  // namespace device
