// SPDX-License-Identifier: MIT
#include "device/DeviceInformation.h"

#include <algorithm>
#include <array>
#include <span>

#include "device/LoaderFacts.h"
#include "device/Reporting.h"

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

}  // namespace

void clearDeviceInformation(WindowPort& window) {
    window.setInfoText(InfoField::Product, {});
    window.setInfoText(InfoField::Version, {});
    window.setInfoText(InfoField::Size, {});
    window.setSectorBox(Sector::One, false, false);
    window.setSectorBox(Sector::Two, false, false);
}

void DeviceInformation::ReadDeviceInfo() {
    flashSizeDefaulted_ = false;
    if (!session_.openSelectedDevice()) {
        return;
    }
    CloseDeviceOnExit closer(session_);
    if (!session_.EnterIdleState()) {
        showMessages(window_, "Error: Cannot go in DFU_IDLE state.");
        return;
    }
    clearDeviceInformation(window_);
    showMessages(window_,
                 "Reading device " + std::to_string(window_.selectedDeviceRow()) + " informations...");

    std::array<std::uint8_t, kBlockSize> blockBytes{};
    if (!session_.upload(blockBytes, kDeviceInfoBlockAddress)) {
        return;
    }
    DeviceInfoBlock block = decode(blockBytes);

    std::optional<std::string> product = readString(block.productAddress, block.productLength);
    if (!product) {
        return;
    }
    window_.setInfoText(InfoField::Product, *product);
    std::optional<std::string> version = readString(block.versionAddress, block.versionLength);
    if (!version) {
        return;
    }
    window_.setInfoText(InfoField::Version, *version);
    window_.setMessage2("OK !");
    showFlashSize(block.flashKb);
}

void DeviceInformation::showFlashSize(unsigned reportedKb) {
    window_.setInfoText(InfoField::Size, std::to_string(reportedKb) + "kb");
    unsigned flashKb = reportedKb;
    if (flashKb < kSmallestFlashKb || flashKb > kLargestFlashKb) {
        showMessages(window_, "Error: Incorrect flash size.", "(Defaulted to 16kb)");
        flashKb = kDefaultFlashKb;
        flashSizeDefaulted_ = true;
    }
    window_.setSectorBox(Sector::One, true, true);
    if (std::optional<Sector2Range> sector2 = sector2For(flashKb)) {
        window_.setSectorBox(Sector::Two, true, true);
        state_.Sector2Size = sector2->size;
        state_.Sector2Start = sector2->start;
    }
}

std::optional<std::string> DeviceInformation::readString(std::uint16_t address, std::uint8_t length) {
    // One byte longer than the longest string, so the text always ends at a zero byte.
    std::array<char, kLongestDeviceString + 1> text{};
    std::size_t offset = 0;
    for (std::size_t remaining = length; remaining > 0;) {
        std::array<std::uint8_t, kBlockSize> chunk{};
        auto chunkLength = static_cast<std::uint32_t>(std::min<std::size_t>(kBlockSize, remaining));
        if (!session_.upload(std::span(chunk).first(chunkLength), address)) {
            return std::nullopt;
        }
        std::copy_n(chunk.begin(), chunkLength, text.begin() + static_cast<std::ptrdiff_t>(offset));
        address = static_cast<std::uint16_t>(address + chunkLength);  // wraps from 0xFFFF to 0x0000
        offset += chunkLength;
        remaining -= chunkLength;
    }
    return std::string(text.data());
}

}  // namespace device
