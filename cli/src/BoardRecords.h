// SPDX-License-Identifier: MIT
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace cli {

// Where a station keeps the records of its boards, so that no board is written without its record: two
// for each board, the first (event "started") kept before the board's flash is touched, the second
// (event "result") after it; a result names its board's start by host, station_started and sequence.
// One station on one machine keeps them in a file of JSON lines (StationLog); a line's database can
// stand in for it.
class BoardRecords {
  public:
    virtual ~BoardRecords() = default;

    // What was found wrong as the records were opened (a record cut off by a crash) and how it is dealt
    // with, each a sentence for the station to say.
    virtual std::vector<std::string> findings() const = 0;
    // The boards that earlier stations started and recorded no result for, as their started records,
    // oldest first: the station records their outcome as unknown.
    virtual std::vector<nlohmann::ordered_json> unfinished() const = 0;
    // Keeps a record: on disk before this returns. Throws srec::FileError, with nothing of it kept.
    virtual void keep(const nlohmann::ordered_json& record) = 0;
};

}  // namespace cli
