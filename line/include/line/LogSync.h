// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "line/Connection.h"

namespace line {

// What a sync did with a station's record.
struct SyncReport {
    std::size_t added = 0;         // outcomes that the database lacked, written now
    std::size_t alreadyThere = 0;  // outcomes that the database had
    // Boards whose start the record holds without their outcome: their rows stay as they are.
    std::size_t unfinished = 0;
    // Lines that are not a line station's records: not JSON (a record that a crash cut off), or a record
    // without the station's name (a station that ran without a line).
    std::size_t skipped = 0;
    // The outcomes that the database refused, each with the line it stands on and why.
    std::vector<std::string> refused;
};

// Writes the outcomes of a station's record (its --log, JSON lines) into the line's database: each
// board's row gets the outcome that it lacks, and a board refused before its start gets its row. A row
// that has its outcome is left as it is, so a record can be synced any number of times and no board is
// in the table twice. Each outcome is written on its own, so an outcome that the database refuses stops
// none of the others. Throws LineError when the database fails as a whole (lost, no line).
SyncReport syncLog(Connection& connection, std::istream& log);

}  // namespace line
