// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "line/Connection.h"

namespace line {

// The serial numbers of a line: its sequence gives each of them once, from `first` to `last`, and never
// starts again.
struct NumberRange {
    std::int64_t first = 1;
    std::int64_t last = std::numeric_limits<std::int64_t>::max();
};

// Where a line's numbers stand: the number the next board gets, nothing when all are used up.
struct LineNumbers {
    NumberRange range;
    std::optional<std::int64_t> next;
};

// What set-up found: the line it made, or the one that was there (and was left as it was).
struct SetUpResult {
    bool created = false;
    LineNumbers numbers;
};

// The largest and smallest numbers a line can have: PostgreSQL's sequences count in 64 signed bits, and
// a serial number is never negative.
inline constexpr NumberRange kWidestRange{0, std::numeric_limits<std::int64_t>::max()};

// Makes the line in the database: the schema "vondrel" with the sequence of its serial numbers
// (vondrel.serial_numbers, from range.first to range.last, NO CYCLE) and its table of boards
// (vondrel.boards). A database that holds a line already is left exactly as it is: the result says so,
// with that line's numbers. range must lie in kWidestRange with first <= last. Throws LineError.
SetUpResult setUpLine(Connection& connection, NumberRange range);

// The line's numbers. Throws LineError (LineFault::NotSetUp) when the database holds no line.
LineNumbers lineNumbers(Connection& connection);

// Takes the next serial number: given once, by every station of the line, whatever happens after; a
// number taken and not used is skipped, never given again. Throws LineError: NumbersUsedUp after the
// range's last number.
std::int64_t takeSerialNumber(Connection& connection);

}  // namespace line
