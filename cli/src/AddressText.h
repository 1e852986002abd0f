// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cli {

// An address as the user types it: decimal digits, or hexadecimal digits after "0x" ("49152",
// "0xC000"). A leading zero does not make a number octal: "01000" is one thousand. Nothing for any
// other text (a sign, a space, no digits) or a number beyond 32 bits.
std::optional<std::uint32_t> parseAddress(std::string_view text);

}  // namespace cli
