// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cli {

// A count as the user types it (--count N, ascii:N): decimal digits only, from `least` to `most`.
// Nothing for anything else: a sign, a space, a fraction or an exponent ("1e23"), no digits, or a
// number out of the range, however many digits it has.
std::optional<std::uint64_t> parseWholeNumber(std::string_view text, std::uint64_t least, std::uint64_t most);

}  // namespace cli
