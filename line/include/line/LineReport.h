// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "line/Connection.h"

namespace line {

// Serial numbers from first to last, each one used.
struct SerialRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// The boards of one station, or of the whole line.
struct BoardCounts {
    std::string station;  // empty for the whole line
    std::int64_t done = 0;
    std::int64_t failed = 0;  // failed, refused, verify-mismatch, unavailable
    std::int64_t interrupted = 0;
    std::int64_t unknown = 0;  // started and never ended, or recorded as unknown
    std::int64_t serialsUsed = 0;
    std::vector<SerialRange> serials;  // in order, runs of consecutive numbers joined
};

// A board that did not end done.
struct BoardFailure {
    std::string station;
    std::string host;
    std::string board;
    std::optional<std::int64_t> serial;
    std::string outcome;    // "unknown" for a board that has none
    std::string startedAt;  // UTC, ISO 8601
    std::string cause;
};

struct LineReport {
    std::optional<std::string> since;   // the first moment counted, UTC, ISO 8601; nothing: all boards
    std::vector<BoardCounts> stations;  // by name
    BoardCounts total;
    std::vector<BoardFailure> failures;  // in the order they started
};

// The boards of the line that started at `since` or later (any time that PostgreSQL reads, such as
// "2026-03-01", "2026-03-01 08:00+01" or "today"), or all of them. Throws LineError: BadTime when the
// server cannot read the time, NotSetUp when the database holds no line.
LineReport readLineReport(Connection& connection, const std::optional<std::string>& since);

// Joins the ranges into runs of consecutive numbers, in order.
std::vector<SerialRange> joinedRanges(std::vector<SerialRange> ranges);

}  // namespace line
