// SPDX-License-Identifier: MIT
#include "Hex.h"

#include <cstdio>

namespace cli {

std::string hexAddress(std::uint32_t address) {
    // Room for five digits, "h" and the terminator; %04X pads short values, so 0x10 gives "0010h".
    char text[sizeof "FFFFFh"];
    std::snprintf(text, sizeof text, "%04Xh", static_cast<unsigned>(address));
    return text;
}

std::string hexByte(std::uint8_t value) {
    // Two digits plus the terminator fill the buffer exactly.
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

}  // namespace cli
