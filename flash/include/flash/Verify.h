// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "device/Sectors.h"
#include "srec/FlashImage.h"

namespace flash {

// How the flash that was read back compares with the image over some sectors: how many bytes differ,
// and the first difference.
struct VerifyOutcome {
    std::size_t bytesCompared = 0;
    std::size_t differing = 0;
    std::uint16_t firstAddress = 0;
    std::uint8_t expected = 0;
    std::uint8_t actual = 0;

    bool matches() const { return differing == 0; }
};

// Compares what was read from the sectors with what the image gives for them.
VerifyOutcome compareSectors(std::span<const device::SectorRange> sectors, const srec::FlashImage& read,
                             const srec::FlashImage& expected);

}  // namespace flash
