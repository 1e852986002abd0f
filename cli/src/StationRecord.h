// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "BoardResult.h"

namespace cli {

// What the station records of a board besides its result: when, the number, which image goes on it,
// and which station on which host; `sequence` counts the boards of one station from 1 and ties a
// board's result to its start.
struct StationRecord {
    std::chrono::system_clock::time_point time;
    std::string board;
    // The started record's: the number the board is given. The result's: the number written on the
    // board, nothing where none was.
    std::optional<std::uint64_t> serial;
    std::optional<std::string> imageDigest;  // nothing when the board's sectors were never known
    std::string host;
    std::string station;         // the station's name on a line; empty: none
    std::string stationStarted;  // as utcTimestamp gives it
    std::uint64_t sequence = 0;

    // The record kept before the board is touched: event "started".
    nlohmann::ordered_json started() const;
    // The result event of the board with the record's fields, as the log keeps it and --json prints it.
    nlohmann::ordered_json result(const BoardResult& result) const;
};

// The result that a station records for a board that an earlier station started and recorded no
// result of: outcome "unknown", with the started record's board, number, image, host, station and
// sequence, and the time it is recorded.
nlohmann::ordered_json unknownOutcome(const nlohmann::ordered_json& started,
                                      std::chrono::system_clock::time_point now);

// A record as one line of JSON, without its line end. Text from outside that is not valid UTF-8 (a
// board's strings) becomes U+FFFD.
std::string recordLine(const nlohmann::ordered_json& record);

// A time in UTC as ISO 8601 with milliseconds: "2026-03-01T08:15:02.125Z".
std::string utcTimestamp(std::chrono::system_clock::time_point time);

// The name of this computer, or empty when the system does not give it.
std::string hostName();

}  // namespace cli
