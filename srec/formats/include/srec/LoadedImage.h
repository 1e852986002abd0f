// SPDX-License-Identifier: MIT
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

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

// A file loaded into the 64 KB address space: its bytes, which addresses the file gives, and which it
// gives more than once with different values. An address the file does not give holds 0xFF, the value
// of erased flash; one it gives more than once holds the value given last.
struct LoadedImage {
    FlashImage bytes;
    std::bitset<kFlashImageSize> given;
    std::bitset<kFlashImageSize> overwritten;

    LoadedImage() { bytes.fill(0xFF); }

    // Stores `data` from `address` on and marks those addresses given, and those that held another
    // value given before overwritten; the caller has checked that it fits below 0x10000.
    void store(std::uint32_t address, std::span<const std::uint8_t> data);

    // How many addresses of `range` the file gives (the part of the range beyond 0xFFFF counts none).
    std::size_t givenCountIn(AddressRange range) const;
    std::size_t givenCount() const { return given.count(); }
};

// The one warning about the bytes that the file gives more than once with different values, with their
// number and the lowest of their addresses: "3 bytes of the file are given more than once with different
// values (the first at E002h); the last record wins". Nothing when there are none.
std::optional<std::string> overwriteWarning(const LoadedImage& image);

}  // namespace srec
