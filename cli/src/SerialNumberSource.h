// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>

#include "SerialNumber.h"
#include "cli/ExitCode.h"

namespace cli {

// Why no number was given: its source cannot be read or written (ExitCode::FileError), or its next
// number does not fit the layout (ExitCode::OperationFailed). The message is the whole text for the
// user: what is wrong and what to do.
class SerialCounterError : public std::runtime_error {
  public:
    SerialCounterError(ExitCode exitCode, const std::string& message)
        : std::runtime_error(message), exitCode_(exitCode) {}
    ExitCode exitCode() const { return exitCode_; }

  private:
    ExitCode exitCode_;
};

// Where a station gets its serial numbers: each is given to one board at most, ever. One station on
// one machine takes them from a counter file (SerialCounter); a line's database can stand in for it.
class SerialNumberSource {
  public:
    virtual ~SerialNumberSource() = default;

    // Checks, before the first board, that the next number fits the layout. False when a stop request
    // ended a wait for the source. Throws SerialCounterError.
    virtual bool checkNext(const SerialNumber& layout, std::stop_token stop) = 0;
    // Takes the next number for a board: given to no board before, and to none after, however the
    // program ends once this has returned. Nothing when a stop request ended a wait for the source.
    // Throws SerialCounterError, with nothing taken.
    virtual std::optional<std::uint64_t> take(const SerialNumber& layout, std::stop_token stop) = 0;
};

}  // namespace cli
