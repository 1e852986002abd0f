// SPDX-License-Identifier: MIT
#include "srec/files/InputFileFailure.h"

#include <string>

namespace srec::files {

namespace {

// For logs: readers show the user their own words instead.
std::string descriptionOf(InputFileFailure::Reason reason, std::error_code systemError) {
    // Each reason gets a fixed text. Only CannotOpen and CannotRead append systemError's message,
    // since the other two are built without a system error.
    switch (reason) {
        case InputFileFailure::Reason::CannotOpen:
            return "input file: open failed: " + systemError.message();
        case InputFileFailure::Reason::Folder:
            return "input file: a folder";
        case InputFileFailure::Reason::TooLarge:
            return "input file: beyond its bound";
        case InputFileFailure::Reason::CannotRead:
            return "input file: read failed: " + systemError.message();
    }
    // Reached only for a value outside the four enumerators, which then gives an empty message.
    return {};
}

}  // namespace

// The text built here is what what() returns, while reason() and systemError() keep the case for
// callers to word their own message.
InputFileFailure::InputFileFailure(Reason reason, std::error_code systemError)
    : std::runtime_error(descriptionOf(reason, systemError)), reason_(reason), systemError_(systemError) {}

}  // namespace srec::files
