// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "HexText.h"

namespace srec::detail {

// The byte that two hexadecimal digits of either case stand for, or nothing when one is not a digit.
constexpr std::optional<std::uint8_t> hexPairValue(char high, char low) {
    const auto highValue = hexDigitValue(high);
    const auto lowValue = hexDigitValue(low);
    if (!highValue || !lowValue) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>((*highValue << 4) | *lowValue);
}

// Decodes a text of hexadecimal digit pairs into `bytes`. Returns nothing when all went well, or the
// index of the first character that is not a hexadecimal digit (the text's length when the number of
// digits is odd).
inline std::optional<std::size_t> decodeHexPairs(std::string_view text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    for (std::size_t index = 0; index + 1 < text.size(); index += 2) {
        const auto byte = hexPairValue(text[index], text[index + 1]);
        if (!byte) {
            return hexDigitValue(text[index]) ? index + 1 : index;
        }
        bytes.push_back(*byte);
    }
    if (text.size() % 2 != 0) {
        return hexDigitValue(text.back()) ? text.size() : text.size() - 1;
    }
    return std::nullopt;
}

}  // namespace srec::detail
