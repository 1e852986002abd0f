// SPDX-License-Identifier: MIT
#include "WholeNumberText.h"

#include <charconv>

namespace cli {

std::optional<std::uint64_t> parseWholeNumber(std::string_view text, std::uint64_t least,
                                              std::uint64_t most) {
    // from_chars takes no sign, space, point or exponent: each ends the number early. A number beyond
    // 64 bits is an error of its own (result_out_of_range).
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least ||
        value > most) {
        return std::nullopt;
    }
    return value;
}

}  // namespace cli
