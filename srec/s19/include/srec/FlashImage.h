// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace srec {

// The device's whole 16-bit address space, indexed by device address. An erased byte is 0xFF.
inline constexpr std::size_t kFlashImageSize = 0x10000;
using FlashImage = std::array<std::uint8_t, kFlashImageSize>;

}  // namespace srec
