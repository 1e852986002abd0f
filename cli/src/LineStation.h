// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "BoardRecords.h"
#include "SerialNumberSource.h"

namespace cli {

// Where a station on a line takes its numbers and keeps its records: the line's database, reached once
// at the start over one connection that both share.
struct LineSources {
    std::unique_ptr<SerialNumberSource> numbers;  // nothing when the station writes no serial number
    std::unique_ptr<BoardRecords> records;
};

// Connects to the line's database (a postgresql:// URL or a libpq connection string) and checks that it
// holds a line. The records go to the database, and also to the file logPath when it is not empty (the
// station's local copy, from which `line sync` writes what the database missed). firmware is the image
// file's name as the station was given it. Throws srec::FileError when the database cannot be reached or
// holds no line, or the local copy cannot be opened; in a build without line support, always.
LineSources openLine(const std::string& address, const std::string& firmware, const std::string& logPath,
                     bool numbered);

}  // namespace cli
