// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/Sectors.h"
#include "srec/LoadedImage.h"

namespace cli {

// How a number is laid out in flash: binary in two or four bytes, either byte order, or as decimal
// ASCII digits padded with zeros to a fixed count.
enum class SerialEncoding { Le16, Be16, Le32, Be32, Ascii };

// Where the station writes each board's number, and how (--serial ADDRESS:FORMAT).
struct SerialNumber {
    std::uint16_t address = 0;
    SerialEncoding encoding = SerialEncoding::Be32;
    unsigned digits = 0;  // Ascii only

    // The longest ASCII form: every 64-bit number fits in 20 digits.
    static constexpr unsigned kMostDigits = 20;

    // "0xE100:be32", "57600:le16", "0xE100:ascii:8"; nothing for anything else (the address as --base
    // takes it: 0x and hex digits, or decimal).
    static std::optional<SerialNumber> parse(const std::string& text);

    // How many bytes the number takes in flash.
    std::uint32_t length() const;
    srec::AddressRange range() const { return {address, length()}; }
    // The largest number that the layout gives. A binary layout never gives its highest value: all its
    // bytes FFh, it would read as blank flash (le16 65535 is FFFFh).
    std::uint64_t largest() const;
    // Why the layout cannot give the number ("at most 65534: 65535 would be FFFFh, which reads as blank
    // flash"); empty when it can.
    std::string limitProblem(std::uint64_t number) const;
    // The number as it goes into flash; the caller has checked that it is at most largest().
    std::vector<std::uint8_t> bytesOf(std::uint64_t number) const;
    // "be32 at E100h"
    std::string describe() const;
};

// Why the number may not go where the layout puts it on any board, --force or not: a byte of it in the
// board's information block, which gives the board's product, version and flash size. Empty when it
// may.
std::string informationBlockProblem(const SerialNumber& serial);

// Why the number cannot go into a write of these sectors: a byte of it outside them, or, with an
// image, a byte that the image does not leave blank (FFh). Empty when it can.
std::string placementProblem(const SerialNumber& serial, std::span<const device::SectorRange> sectors,
                             const srec::LoadedImage* image);

// Puts the number into the image and marks its bytes as given, so that the write programs them and
// the verify reads them back.
void stamp(const SerialNumber& serial, std::uint64_t number, srec::LoadedImage& image);

}  // namespace cli
