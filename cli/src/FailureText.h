// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include "cli/ExitCode.h"
#include "device/Failure.h"

namespace cli {

// What went wrong on a board, in the command line's words, with what to do: the failed call with its
// code's name, meaning and remedy, the state the loader answered, or the wait it asked for. Nothing
// (no failure was told) means that the loader did not come back to dfuIDLE.
std::string describeFailure(const std::optional<device::Failure>& failure);

// How a failure counts: a failed call by its code (see exitCodeOf), anything else as a failed
// operation.
ExitCode exitCodeOfFailure(const std::optional<device::Failure>& failure);

}  // namespace cli
