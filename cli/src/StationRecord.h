// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "BoardResult.h"

namespace cli {

// What the station records of a handled board besides its result: when, the number it got, which
// image went on it and where the station ran.
struct StationRecord {
    std::chrono::system_clock::time_point time;
    std::optional<std::uint64_t> serial;
    std::optional<std::string> imageDigest;  // nothing when the board's sectors were never known
    std::string host;
    std::string stationStarted;  // as utcTimestamp gives it

    // The result event of the board with the record's fields: one line of JSON, as the log keeps it
    // and --json prints it.
    std::string jsonLine(const BoardResult& result) const;
};

// A time in UTC as ISO 8601 with milliseconds: "2026-03-01T08:15:02.125Z".
std::string utcTimestamp(std::chrono::system_clock::time_point time);

// The name of this computer, or empty when the system does not give it.
std::string hostName();

}  // namespace cli
