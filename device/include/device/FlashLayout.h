#pragma once

#include <cstdint>
#include <optional>

namespace device {

// Every flash transfer moves one block of 8 bytes.
inline constexpr std::uint16_t kBlockSize = 8;

// Sector 1 is always the 4 KB below the loader, whatever the flash size.
inline constexpr std::uint16_t kSector1Start = 0xE000;
inline constexpr std::uint16_t kSector1Size = 0x1000;

// The flash sizes the program accepts from a device, and the size it assumes for any other value.
inline constexpr unsigned kSmallestFlashKb = 8;
inline constexpr unsigned kLargestFlashKb = 60;
inline constexpr unsigned kDefaultFlashKb = 16;

struct Sector2Range {
    std::uint16_t start;
    std::uint16_t size;
};

// Sector 2 of a device with this much flash (in KB, already within the accepted sizes): the flash
// below sector 1, or nothing for a flash of less than 10 KB.
std::optional<Sector2Range> sector2For(unsigned flashKb);

}  // namespace device
