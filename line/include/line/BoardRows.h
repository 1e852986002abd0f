// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "line/Connection.h"

namespace line {

// Which board of which station: the station's name, its computer, when it started (UTC, ISO 8601), and
// the board's place among the boards of that run, from 1. A station's records carry all four.
struct BoardKey {
    std::string station;
    std::string host;
    std::string stationStarted;
    std::int64_t sequence = 0;
};

// A board's row as it is inserted before the board is touched.
struct StartedRow {
    BoardKey key;
    std::string board;                       // its USB port path
    std::optional<std::int64_t> serial;      // the number it is given
    std::string firmware;                    // the file's name, as the station was given it
    std::optional<std::string> imageSha256;  // nothing when its sectors are not known
    std::string startedAt;                   // UTC, ISO 8601
};

// A board's outcome, and what its row holds when it has none yet (a board refused before its start).
struct OutcomeRow {
    StartedRow started;
    std::string endedAt;
    std::string outcome;
    int exitCode = 0;
    // The result as the station records it: its JSON text.
    std::string detail;
};

// The rows of a station's records (JSON lines: a "started" record, a "result" record). A record that
// lacks what its row needs (a station's record from before it kept a station's name, or a line that is
// not a station's) gives nothing. Texts that are not valid UTF-8 become U+FFFD, as in the records.
std::optional<StartedRow> startedRowOf(const nlohmann::ordered_json& record, const std::string& firmware);
std::optional<OutcomeRow> outcomeRowOf(const nlohmann::ordered_json& record);

// The table of a line's boards.
class BoardTable {
  public:
    explicit BoardTable(Connection& connection) : connection_(connection) {}

    // Inserts the row of a board about to be touched, committed when this returns. Throws LineError.
    void insertStarted(const StartedRow& row);
    // Deletes the row of a board that was not touched after all (its start could not be recorded
    // elsewhere), as long as it has no outcome. Throws LineError.
    void forgetStarted(const BoardKey& key);
    // Gives the board's row its outcome: the started row that has none yet, or a new row for a board
    // that ended before it was started (refused). False when the row has an outcome already, which is
    // left as it is: a board is never in the table twice. Throws LineError.
    bool recordOutcome(const OutcomeRow& row);

  private:
    Connection& connection_;
};

}  // namespace line
