// SPDX-License-Identifier: MIT
#include "AddressText.h"

#include <charconv>

namespace cli {

std::optional<std::uint32_t> parseAddress(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    // from_chars itself takes no sign, no space and no prefix: each of them ends the number early.
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace cli
