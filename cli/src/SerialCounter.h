// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "SerialNumber.h"
#include "cli/ExitCode.h"

namespace cli {

// Why the counter gave no number: its file cannot be read or written (ExitCode::FileError), or its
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

// The file that holds the next serial number as decimal text (--serial-file). Taking a number reads it
// and writes the number after it while an exclusive lock on FILE.lock is held, and the new file is on
// disk (written beside it, flushed, renamed over it, the folder flushed) before the number is handed
// out. So two stations on one machine never take the same number, and after a crash or a power cut
// the file holds the number that was taken last plus one, or an earlier number that no board has got
// yet: numbers may be skipped, never repeated.
//
// The lock is on a file of its own because the counter's file is replaced at each take: a lock on the
// replaced file would not stop a process that opens the new one.
class SerialCounter {
  public:
    explicit SerialCounter(std::string path) : path_(std::move(path)) {}

    // The number that the next take gives, without taking it: checked before the station starts.
    std::uint64_t peek() const;
    // Takes the next number for a board, which the layout must hold; the file holds the one after it
    // when this returns. Throws SerialCounterError, with the file unchanged, when it cannot.
    std::uint64_t take(const SerialNumber& layout);
    // The number checked against the layout: an error when it does not fit.
    void checkFits(std::uint64_t number, const SerialNumber& layout) const;

    const std::string& path() const { return path_; }

  private:
    // With the lock held.
    std::uint64_t readNumber() const;

    std::string path_;
};

}  // namespace cli
