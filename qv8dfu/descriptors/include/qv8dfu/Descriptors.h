// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Reading the USB descriptors that the library needs: the DFU interface of a configuration, and string
// descriptors as 8-bit text.
namespace qv8dfu {

// The bInterfaceNumber of the first interface with class FEh and subclass 01h in a whole configuration
// descriptor, or nothing when there is none (or the descriptor is malformed). Descriptors are walked by
// their own bLength, so one longer than its standard size is read like a standard one.
std::optional<std::uint8_t> findDfuInterface(std::span<const std::uint8_t> configuration);

// The first language ID of string descriptor 0, or nothing when the table is empty or malformed.
std::optional<std::uint16_t> firstLanguage(std::span<const std::uint8_t> languageTable);

// The text of a string descriptor, one 8-bit character per UTF-16 character: characters above 0xFF
// (a surrogate pair counts as one) become '?'. Nothing when the descriptor is malformed.
std::optional<std::string> stringText(std::span<const std::uint8_t> descriptor);

}  // namespace qv8dfu
