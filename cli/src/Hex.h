// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// An address as four upper-case hexadecimal digits and "h": "E010h".
std::string hexAddress(std::uint32_t address);
// A byte as two upper-case hexadecimal digits, without the "h".
std::string hexByte(std::uint8_t value);

}  // namespace cli
