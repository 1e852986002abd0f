// SPDX-License-Identifier: MIT
#include "BoardResult.h"

namespace cli {

const char* commandName(Command command) {
    switch (command) {
        case Command::Info:
            return "info";
        case Command::Read:
            return "read";
        case Command::Write:
            return "write";
        case Command::Verify:
            return "verify";
        case Command::Erase:
            return "erase";
    }
    // Reached only for a Command value outside the five named ones, such as one cast from an
    // integer.
    return "?";
}

}  // namespace cli
