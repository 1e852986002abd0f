// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// What the program knows of the DFU loader on the device: its USB identity, its memory map, where it
// describes itself, and how it is asked to erase. Written here once; everything else uses these names.
namespace device {

// The loader's USB product ID; the device list leaves out devices with another one.
inline constexpr std::uint16_t kDfuProductId = 0xDF11;

// Every flash transfer moves one block of 8 bytes.
inline constexpr std::uint16_t kBlockSize = 8;

// The flash ends at the top of the 64 KB address space; the loader keeps the top 4 KB.
inline constexpr std::uint32_t kAddressSpaceEnd = 0x10000;

// Sector 1 is always the 4 KB below the loader, whatever the flash size.
inline constexpr std::uint16_t kSector1Start = 0xE000;
inline constexpr std::uint16_t kSector1Size = 0x1000;

// The DeviceInfoBlock: 8 bytes in sector 1 that point at the product and version strings and give the
// flash size.
inline constexpr std::uint16_t kDeviceInfoBlockAddress = 0xEFF3;
// It is read in one transfer of a block's length.
inline constexpr std::uint16_t kDeviceInfoBlockLength = kBlockSize;
// The block gives each string's length in one byte.
inline constexpr std::size_t kLongestDeviceString = 255;

// The flash sizes the program accepts from a device, and the size it assumes for any other value.
inline constexpr unsigned kSmallestFlashKb = 8;
inline constexpr unsigned kLargestFlashKb = 60;
inline constexpr unsigned kDefaultFlashKb = 16;
// Below this size the flash under sector 1 is too small to be offered as sector 2.
inline constexpr unsigned kSmallestFlashWithSector2Kb = 10;

// The block numbers of the erase requests (a download of the unlock key).
inline constexpr std::uint16_t kEraseSector1Block = 0xFFFE;
inline constexpr std::uint16_t kEraseSector2Block = 0xFFFD;
inline constexpr std::uint16_t kEraseAllBlock = 0xFFFF;

}  // namespace device
