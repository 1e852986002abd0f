// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

#include "cli/ExitCode.h"

namespace cli {

// A result code of the device library as the command line explains it: the code's name, what it means
// and what the user can do, as the library describes it (QVDFU_GetErrorName, ...).
struct LibraryCode {
    std::uint32_t code;
    const char* name;
    const char* meaning;
    const char* remedy;
};

// The library's description of a code; an unknown code gets the library's generic one, with the number.
LibraryCode describeCode(std::uint32_t code);

// The code as eight upper-case hex digits and "h": "12340008h".
std::string hexCode(std::uint32_t code);

// How a board's failure with this code counts: access denied, busy and a vanished list entry mean the
// board is not available; everything else is a failed operation.
ExitCode exitCodeOf(std::uint32_t code);

}  // namespace cli
