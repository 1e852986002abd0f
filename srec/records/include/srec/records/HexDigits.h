// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace srec::records {

inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// The value of one hexadecimal digit of either case, or nothing for any other character.
constexpr std::optional<std::uint8_t> hexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return static_cast<std::uint8_t>(digit - '0');
    }
    if (digit >= 'A' && digit <= 'F') {
        return static_cast<std::uint8_t>(digit - 'A' + 10);
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<std::uint8_t>(digit - 'a' + 10);
    }
    return std::nullopt;
}

// The byte that two hexadecimal digits of either case stand for, or nothing when one is not a digit.
constexpr std::optional<std::uint8_t> hexPairValue(char high, char low) {
    const auto highValue = hexDigitValue(high);
    const auto lowValue = hexDigitValue(low);
    if (!highValue || !lowValue) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>((*highValue << 4) | *lowValue);
}

// Appends `value` as upper-case hexadecimal digits, at least `minimumDigits` of them.
inline void appendHex(std::string& text, std::uint32_t value, int minimumDigits) {
    int digits = 1;
    while (digits < 8 && (value >> (4 * digits)) != 0) {
        ++digits;
    }
    for (int shift = 4 * (std::max(digits, minimumDigits) - 1); shift >= 0; shift -= 4) {
        text += kUpperHexDigits[(value >> shift) & 0xF];
    }
}

}  // namespace srec::records
