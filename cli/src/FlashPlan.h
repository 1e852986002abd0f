// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ImageRequest.h"
#include "device/LoaderFacts.h"
#include "device/WindowPort.h"

namespace cli {

// The sectors that the user asked for with -s ("1", "2" or "1,2"); nothing means every sector the
// board has.
struct SectorChoice {
    bool one = false;
    bool two = false;
};
// Parses -s; nothing for anything else.
std::optional<SectorChoice> parseSectors(const std::string& text);

// One sector of one board: its number and its device addresses.
struct SectorRange {
    device::Sector sector;
    std::uint16_t start;
    std::uint16_t size;

    std::uint32_t end() const { return std::uint32_t{start} + size; }
    bool holds(std::uint32_t address) const { return address >= start && address < end(); }
};

// "sector 1"
std::string nameOf(const SectorRange& range);
// The device addresses of a sector, as the image files count them.
srec::AddressRange addressesOf(const SectorRange& range);

// The board's sectors as its device information gives them: sector 1, and sector 2 when the flash has
// one.
struct SectorMap {
    SectorRange sector1{device::Sector::One, device::kSector1Start, device::kSector1Size};
    std::optional<SectorRange> sector2;
};

// The ticked sectors, in the order the window works on them (sector 1 first); an error text when the
// choice names a sector the board does not have.
struct TickedSectors {
    std::vector<SectorRange> sectors;
    std::string error;
};
TickedSectors tickSectors(const SectorMap& map, const std::optional<SectorChoice>& choice);

// What a write will do on one board: the blocks to program per sector (blank blocks are left to the
// erase), the warnings, and the guard that refuses it, if any.
struct WritePlan {
    struct SectorWork {
        SectorRange range;
        std::vector<std::uint16_t> blocks;  // the device address of every block to program
    };
    std::vector<SectorWork> work;
    std::vector<std::string> warnings;
    std::string refusal;  // empty when the write may go ahead

    std::size_t blockCount() const;
    std::size_t byteCount() const;
    // "sector 1: erase, program 12 blocks (96 bytes); ..."
    std::string describe() const;
};
WritePlan planWrite(const std::vector<SectorRange>& ticked, const LoadedImage& image, bool force);

// The first difference between the flash and the image over the ticked sectors.
struct VerifyOutcome {
    std::size_t bytesCompared = 0;
    std::size_t differing = 0;
    std::uint16_t firstAddress = 0;
    std::uint8_t expected = 0;
    std::uint8_t actual = 0;

    bool matches() const { return differing == 0; }
    // Counts the bytes of one block read back from the device at address.
    void compare(std::uint16_t address, const std::uint8_t* actualBytes, std::size_t length,
                 const srec::FlashImage& image);
};

// "E010h"
std::string hexAddress(std::uint32_t address);

}  // namespace cli
