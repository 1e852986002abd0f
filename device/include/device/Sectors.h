// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>

#include "device/LoaderFacts.h"

namespace device {

enum class Sector { One = 1, Two = 2 };

// One sector of a board's flash: which one, its first device address and its size in bytes. Every
// transfer moves one block, so a sector is stepped through block by block from its start.
struct SectorRange {
    Sector sector = Sector::One;
    std::uint16_t start = 0;
    std::uint16_t size = 0;

    std::uint32_t end() const { return std::uint32_t{start} + size; }
    bool holds(std::uint32_t address) const { return address >= start && address < end(); }
    std::uint16_t blockCount() const { return static_cast<std::uint16_t>(size / kBlockSize); }
    // The device address of block i of the sector, in 16-bit arithmetic.
    std::uint16_t blockAddress(std::uint16_t block) const {
        return static_cast<std::uint16_t>(start + block * kBlockSize);
    }

    friend bool operator==(const SectorRange&, const SectorRange&) = default;
};

// Sector 1 is always the 4 KB below the loader, whatever the flash size.
inline constexpr SectorRange kSector1Range{Sector::One, kSector1Start, kSector1Size};

// The sectors of a board: sector 1, and sector 2 when the flash has one.
struct SectorMap {
    SectorRange sector1 = kSector1Range;
    std::optional<SectorRange> sector2;

    // The range of a sector, or nothing when the board has no such sector.
    std::optional<SectorRange> find(Sector sector) const {
        return sector == Sector::One ? std::optional(sector1) : sector2;
    }
    friend bool operator==(const SectorMap&, const SectorMap&) = default;
};

// The sectors of a flash of this size (in KB, already within the accepted sizes): sector 2 is the flash
// below sector 1, and there is none for a flash of less than kSmallestFlashWithSector2Kb.
SectorMap sectorMapFor(unsigned flashKb);

}  // namespace device
