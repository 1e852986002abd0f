// SPDX-License-Identifier: MIT
#include "LibraryCodes.h"

#include <cstdio>

#include "uQV8DFU.h"

namespace cli {

LibraryCode describeCode(std::uint32_t code) {
    // Pairs the numeric code with the library's name, meaning and remedy texts for it, which
    // describeFailure joins into one message.
    return {code, QVDFU_GetErrorName(code), QVDFU_GetErrorMeaning(code), QVDFU_GetErrorRemedy(code)};
}

std::string hexCode(std::uint32_t code) {
    char text[sizeof "FFFFFFFFh"];
    std::snprintf(text, sizeof text, "%08Xh", static_cast<unsigned>(code));
    return text;
}

ExitCode exitCodeOf(std::uint32_t code) {
    // The five codes listed map to BoardUnavailable. Every other code gives OperationFailed.
    switch (code) {
        case QVDFU_ERROR_ACCESS_DENIED:
        case QVDFU_ERROR_BUSY:
        case QVDFU_ERROR_NO_SUCH_DEVICE:
        case QVDFU_ERROR_NOT_AVAILABLE:
        case QVDFU_ERROR_TOO_MANY_OPEN:
            return ExitCode::BoardUnavailable;
        default:
            return ExitCode::OperationFailed;
    }
}

}  // namespace cli
