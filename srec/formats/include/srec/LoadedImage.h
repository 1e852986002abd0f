// SPDX-License-Identifier: MIT
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>

#include "srec/FlashImage.h"

namespace srec {

// A run of device addresses [start, start + length).
struct AddressRange {
    std::uint32_t start = 0;
    std::uint32_t length = 0;

    std::uint32_t end() const { return start + length; }
    friend bool operator==(const AddressRange&, const AddressRange&) = default;
};

// The smallest range that covers all of `ranges` (an empty range for none).
AddressRange spanOf(std::span<const AddressRange> ranges);

enum class ImageFormat { SRecord, IntelHex, RawBinary };

// A file loaded into the 64 KB address space: its bytes, and which addresses the file gives. An
// address the file does not give holds 0xFF, the value of erased flash.
struct LoadedImage {
    FlashImage bytes;
    std::bitset<kFlashImageSize> given;

    LoadedImage() { bytes.fill(0xFF); }

    // Stores `data` from `address` on and marks those addresses given; the caller has checked that it
    // fits below 0x10000.
    void store(std::uint32_t address, std::span<const std::uint8_t> data);

    // How many addresses of `range` the file gives (the part of the range beyond 0xFFFF counts none).
    std::size_t givenCountIn(AddressRange range) const;
    std::size_t givenCount() const { return given.count(); }
};

}  // namespace srec
